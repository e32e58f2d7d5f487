/*
 * Checks an all-pass filter built from a sample rate, centre frequency, Q and an enabled flag. It
 * covers its coefficients at one setting, pass-through when disabled, clamping of settings, what
 * prepare with no rate does, and that retuning keeps the output continuous.
 */
#include "dsp/AllPassFilter.h"

#include <gtest/gtest.h>

#include <cmath>

// Pins both coefficients to within 1e-6, so any change to how they are computed from 100 Hz and Q
// 0.707 at 48 kHz shows here.
TEST (AllPassFilter, CoefficientsAtHundredHertzAndButterworthQ)
{
    AllPassFilter f (48000.0, 100.0f, 0.707f, true);
    EXPECT_NEAR (f.getA1(), -1.9814858f, 1.0e-6f);
    EXPECT_NEAR (f.getA2(), 0.9816555f, 1.0e-6f);
}

TEST (AllPassFilter, DisabledPassesInputAndLeavesHistoryAlone)
{
    AllPassFilter f (48000.0, 100.0f, 0.707f, false);
    EXPECT_EQ (f.processSample (0.25f), 0.25f);
    f.setEnabled (true);
    // Had the disabled call touched the history, this first output would not be a2 * x.
    EXPECT_FLOAT_EQ (f.processSample (1.0f), f.getA2());
}

// Frequency is held to 20..2000 Hz and Q to 0.1..10. NaN and infinity are dropped, so the values
// from the calls before (2000 and 10) stay and the coefficients remain finite.
TEST (AllPassFilter, SettingsAreClampedAndNonFiniteOnesIgnored)
{
    AllPassFilter f (48000.0, 100.0f, 0.707f, true);
    f.setCenterFrequency (5.0f);
    EXPECT_EQ (f.getCenterFrequency(), 20.0f);
    f.setCenterFrequency (1.0e5f);
    EXPECT_EQ (f.getCenterFrequency(), 2000.0f);
    f.setQ (0.0f);
    EXPECT_EQ (f.getQ(), 0.1f);
    f.setQ (50.0f);
    EXPECT_EQ (f.getQ(), 10.0f);
    f.setCenterFrequency (std::nanf (""));
    f.setQ (INFINITY);
    EXPECT_EQ (f.getCenterFrequency(), 2000.0f);
    EXPECT_EQ (f.getQ(), 10.0f);
    EXPECT_TRUE (std::isfinite (f.getA1()) && std::isfinite (f.getA2()));
}

TEST (AllPassFilter, UnpreparedRateKeepsCoefficientsAndOnlyClearsHistory)
{
    AllPassFilter f (48000.0, 100.0f, 0.707f, true);
    const float a1 = f.getA1(), a2 = f.getA2();
    f.processSample (1.0f);
    // A zero rate clears the history, but the retune to 300 Hz then leaves both coefficients as
    // they were.
    f.prepare (0.0);
    f.setCenterFrequency (300.0f);
    EXPECT_EQ (f.getA1(), a1);
    EXPECT_EQ (f.getA2(), a2);
    EXPECT_FLOAT_EQ (f.processSample (1.0f), a2); // history was cleared
}

TEST (AllPassFilter, RetuningKeepsHistorySoTheOutputStaysContinuous)
{
    AllPassFilter f (48000.0, 100.0f, 0.707f, true);
    for (int i = 0; i < 100; ++i)
        f.processSample (std::sin (0.01f * static_cast<float> (i)));
    const float before = f.processSample (std::sin (1.0f));
    // A 1 Hz step with the history kept must move the next output by less than 0.05.
    f.setCenterFrequency (101.0f);
    const float after = f.processSample (std::sin (1.01f));
    EXPECT_NEAR (after, before, 0.05f);
}
