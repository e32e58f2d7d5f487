#pragma once

#include <juce_graphics/juce_graphics.h>

#if ! JUCE_MAC

namespace tonveldaudio::a3
{
// The five Inter faces compiled into the binary, read once per process on first use and kept
// until it ends, so every font the window asks for shares them.
struct InterTypefaces
{
    juce::Typeface::Ptr light, regular, medium, semiBold, extraBold;

    static const InterTypefaces& get();
};
} // namespace tonveldaudio::a3

#endif
