/*
 * Draws a component and its children into a new, cleared software ARGB image whose size is scaled
 * and rounded: 200 × 100 at scale 1.5 gives 300 × 150.
 */
#include "ComponentSnapshot.h"

namespace lumetta::tools
{
juce::Image snapshot (juce::Component& component, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (component.getWidth()) * scale),
                       juce::roundToInt (static_cast<float> (component.getHeight()) * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}
} // namespace lumetta::tools
