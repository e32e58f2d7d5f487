/*
 * Fixed colours shared across the plug-in's views, with no functions or state. Each is an inline
 * const juce::Colour built from a 32-bit ARGB literal, so every file that includes the header
 * shares one definition.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The palette shared by the displays, the curve editor, the preset views, the help and the editor.
// Several names carry the same value on purpose: each names a role, not a colour.
namespace Colors
{
inline const juce::Colour accent { 0xFF8B5CF6 };
// Same colour channels as accent at a lower alpha, so it tints whatever lies beneath rather than
// covering it.
inline const juce::Colour accentGlow { 0x408B5CF6 };
inline const juce::Colour analyzeActive { 0xFFA78BFA };
inline const juce::Colour analyzeApplied { 0xFF22C55E };
inline const juce::Colour analyzeButton { 0xFF7C3AED };
inline const juce::Colour combinedWaveform { 0xFF8B5CF6 };
inline const juce::Colour displayBackground { 0xFF000000 };
inline const juce::Colour displayBorder { 0xFF252540 };
inline const juce::Colour dropdownBackground { 0xFF1F1F3A };
inline const juce::Colour dropdownBorder { 0xFF3F3F5A };
inline const juce::Colour dropdownText { 0xFFFFFFFF };
// Grid lines are white at low alpha, so they lighten any background they cross; gridCenter uses a
// higher alpha so the middle line stands out.
inline const juce::Colour grid { 0x15FFFFFF };
inline const juce::Colour gridCenter { 0x30FFFFFF };
inline const juce::Colour mainGlow { 0x408B5CF6 };
inline const juce::Colour mainWaveform { 0xFF8B5CF6 };
// Partly transparent over the window base colour, so the view behind an overlay still shows
// through.
inline const juce::Colour overlayBackground { 0xD90F0F1A };
inline const juce::Colour overlayButtonBg { 0xFF7C3AED };
inline const juce::Colour overlayButtonCancel { 0xFF4B5563 };
inline const juce::Colour overlayText { 0xFFE2E8F0 };
inline const juce::Colour panelBackground { 0xFF1A1A2E };
inline const juce::Colour panelBorder { 0xFF2A2A4A };
inline const juce::Colour phaseAligned { 0xFF22C55E };
inline const juce::Colour phaseDisplayBackground { 0xFF0D0D1A };
inline const juce::Colour phaseMisaligned { 0xFFEF4444 };
// The sidechain entries form their own family: sidechainAccentDim keeps the accent's channels at
// reduced alpha, and sidechainAccentText is dark for text laid on the accent.
inline const juce::Colour sidechainAccent { 0xFFF0A93A };
inline const juce::Colour sidechainAccentDim { 0x59F0A93A };
inline const juce::Colour sidechainAccentText { 0xFF14141F };
inline const juce::Colour sidechainGlow { 0x40FB923C };
inline const juce::Colour sidechainLaneIn { 0xFFD87938 };
inline const juce::Colour sidechainLaneKick { 0xFFF0A93A };
inline const juce::Colour sidechainLaneOut { 0xFFFFE0B2 };
inline const juce::Colour sidechainWaveform { 0xFFFB923C };
inline const juce::Colour statusGood { 0xFF22C55E };
inline const juce::Colour textMuted { 0xFF6B7280 };
inline const juce::Colour textPrimary { 0xFFFFFFFF };
inline const juce::Colour textSecondary { 0xFF9CA3AF };
} // namespace Colors
