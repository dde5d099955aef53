#pragma once

/** The 32 delay parameter ids the shared surround tab listens to, kind by kind ("sync",
    "filter_enabled", "filter_freq", "filter_type", "time_ms", "sync_division", "note_dotted",
    "note_triplet"), delays a to d within each kind. */
extern const char* const delayParameterIds[32];
