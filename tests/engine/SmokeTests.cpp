/*
 * Checks that a processor can be constructed and exposes 31 parameters.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Smoke, ProcessorHas31Parameters)
{
    MossglenAudioProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), 31);
}
