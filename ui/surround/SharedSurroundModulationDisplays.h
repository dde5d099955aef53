#pragma once

#include "ui/vortane/ModulationDisplayBinder.h"

class CorvaneAudioProcessor;

/** The modulated-value display of the Editor tab's dials and sliders, kept in one place so
    the tab knows nothing of how the read-outs are produced. */
struct SharedSurroundModulationDisplays
{
    explicit SharedSurroundModulationDisplays (CorvaneAudioProcessor& p) : binder (p) {}

    ModulationDisplayBinder binder;
};
