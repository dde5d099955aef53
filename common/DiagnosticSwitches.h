#pragma once

/** Environment switches that select alternative sample-accurate implementations in block
    processing, for diagnosis. Read once when a processor is constructed and never written
    again, so the audio thread reads them without synchronisation. All false is normal. */
struct DiagnosticSwitches
{
    bool disableSampleAccurateDelayTiming = false;
    bool disableSampleAccurateDelayFilter = false;
    bool disableSampleAccurateDelayFeedback = false;
    bool disableSampleAccurateDelayOutputLevel = false;
    bool disableSampleAccurateDelayParameterSnapshot = false;
    bool disableSampleAccurateDelayInterSend = false;
    bool disableSampleAccurateDelayProcessAndIntersend = false;
    bool compareSampleAccurateDelaySourcePreparation = false;
    bool disableSampleAccurateDelaySourcePreparation = false;
    bool disableSampleAccurateDelaySpeakerMask = false;
    bool disableSampleAccurateRoutingSnapshot = false;
    bool disableSampleAccurateVoiceRender = false;
    bool disableSampleAccurateDelayMuteSolo = false;
    bool disableSampleAccurateDelayLayerSend = false;
    bool compareSampleAccurateLayerSourcePreparation = false;
    bool disableSampleAccurateLayerSourcePreparation = false;
};

/** One switch: its environment variable and its flag. */
struct DiagnosticSwitchDefinition
{
    const char* variable;
    bool DiagnosticSwitches::*flag;
};

inline constexpr int numDiagnosticSwitches = 16;

/** Every switch, in record order. */
extern const DiagnosticSwitchDefinition diagnosticSwitchDefinitions[numDiagnosticSwitches];

/** All flags cleared, then each set from its variable by readEnvironmentFlag. */
DiagnosticSwitches readDiagnosticSwitches();
