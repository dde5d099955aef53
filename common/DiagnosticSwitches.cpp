/*
 * Turns environment variables into a record of boolean flags. A constant table pairs each variable
 * name with a pointer to the member it controls, and the reader walks that table without naming a
 * flag itself. A new switch therefore needs a field, a row and a larger count.
 */
#include "common/DiagnosticSwitches.h"

#include "common/EnvironmentFlag.h"

using D = DiagnosticSwitches;

// A missing row would compile but leave a null name and a null member pointer, through which the
// reader must not write.
const DiagnosticSwitchDefinition diagnosticSwitchDefinitions[numDiagnosticSwitches] = {
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_TIMING", &D::disableSampleAccurateDelayTiming },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_FILTER", &D::disableSampleAccurateDelayFilter },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_FEEDBACK", &D::disableSampleAccurateDelayFeedback },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_OUTPUT_LEVEL", &D::disableSampleAccurateDelayOutputLevel },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_PARAMETER_SNAPSHOT", &D::disableSampleAccurateDelayParameterSnapshot },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_INTER_SEND", &D::disableSampleAccurateDelayInterSend },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_PROCESS_AND_INTERSEND", &D::disableSampleAccurateDelayProcessAndIntersend },
    { "CORVANE_COMPARE_SAMPLE_ACCURATE_DELAY_SOURCE_PREPARATION", &D::compareSampleAccurateDelaySourcePreparation },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_SOURCE_PREPARATION", &D::disableSampleAccurateDelaySourcePreparation },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_SPEAKER_MASK", &D::disableSampleAccurateDelaySpeakerMask },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_ROUTING_SNAPSHOT", &D::disableSampleAccurateRoutingSnapshot },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_VOICE_RENDER", &D::disableSampleAccurateVoiceRender },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_MUTE_SOLO", &D::disableSampleAccurateDelayMuteSolo },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_DELAY_LAYER_SEND", &D::disableSampleAccurateDelayLayerSend },
    { "CORVANE_COMPARE_SAMPLE_ACCURATE_LAYER_SOURCE_PREPARATION", &D::compareSampleAccurateLayerSourcePreparation },
    { "CORVANE_DISABLE_SAMPLE_ACCURATE_LAYER_SOURCE_PREPARATION", &D::disableSampleAccurateLayerSourcePreparation },
};

// Returned by value, so the record is a snapshot that later environment changes do not reach.
DiagnosticSwitches readDiagnosticSwitches()
{
    DiagnosticSwitches switches;

    // With CORVANE_DISABLE_SAMPLE_ACCURATE_VOICE_RENDER set to "yes", that row's pointer selects
    // disableSampleAccurateVoiceRender and makes it true; an unset variable or "0" stores false.
    for (const auto& definition : diagnosticSwitchDefinitions)
        switches.*definition.flag = readEnvironmentFlag (definition.variable);

    return switches;
}
