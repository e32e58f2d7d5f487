#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's own colours for the window, its panels and its texts.
namespace Skin
{
inline const juce::Colour darkOnOrange { 0xFF2A1A03 };
inline const juce::Colour purple { 0xFF8B5CF6 };
inline const juce::Colour purpleLight { 0xFFA78BFA };
inline const juce::Colour segActive { 0xFF25213C };
inline const juce::Colour sunken { 0xFF0D0D1A };
inline const juce::Colour teal { 0xFF2DD4BF };
inline const juce::Colour textDim { 0xFF6B7280 };
inline const juce::Colour textMid { 0xFF9CA3AF };
inline const juce::Colour textPrimary { 0xFFFFFFFF };
inline const juce::Colour windowBase { 0xFF0F0F1A };
} // namespace Skin
