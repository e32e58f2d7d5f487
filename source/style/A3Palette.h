#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tonveldaudio::a3
{
// The panel look-and-feel's own colours: the PHASE theme's fields and texts.
namespace Palette
{
inline const juce::Colour purple { 0xFF8B5CF6 };
inline const juce::Colour purpleLight { 0xFFA78BFA };
inline const juce::Colour textPrimary { 0xFFFFFFFF };
inline const juce::Colour textMid { 0xFF9CA3AF };
inline const juce::Colour textDim { 0xFF6B7280 };
inline const juce::Colour windowBase { 0xFF0F0F1A };
inline const juce::Colour fieldTop { 0xFF1F1F3A };
inline const juce::Colour fieldBottom { 0xFF17172B };
} // namespace Palette

// One colour of a pair: the PHASE theme's, or its counterpart in the SIDECHAIN theme.
inline juce::Colour themed (bool sidechainTheme, juce::uint32 phase, juce::uint32 sidechain) noexcept
{
    return juce::Colour (sidechainTheme ? sidechain : phase);
}

// The grey a PHASE colour turns into in the SIDECHAIN theme: three quarters of its strongest
// channel, so that light stays light and dark stays dark; alpha is kept.
juce::Colour toNeutral (juce::Colour colour) noexcept;
} // namespace tonveldaudio::a3
