/*
 * Fixed lookup table of parameter ids. The position is four times the kind's row plus the delay's
 * place in a to d: "delay_c_time_ms" is in row 4 at place 2, so its index is 18.
 */
#include "common/DelayParameterIds.h"

// A row too many fails to compile, but a missing one leaves null pointers at the end, so change
// the size here and in the header together with the rows.
const char* const delayParameterIds[32] = {
    "delay_a_sync",           "delay_b_sync",           "delay_c_sync",           "delay_d_sync",
    "delay_a_filter_enabled", "delay_b_filter_enabled", "delay_c_filter_enabled", "delay_d_filter_enabled",
    "delay_a_filter_freq",    "delay_b_filter_freq",    "delay_c_filter_freq",    "delay_d_filter_freq",
    "delay_a_filter_type",    "delay_b_filter_type",    "delay_c_filter_type",    "delay_d_filter_type",
    "delay_a_time_ms",        "delay_b_time_ms",        "delay_c_time_ms",        "delay_d_time_ms",
    "delay_a_sync_division",  "delay_b_sync_division",  "delay_c_sync_division",  "delay_d_sync_division",
    "delay_a_note_dotted",    "delay_b_note_dotted",    "delay_c_note_dotted",    "delay_d_note_dotted",
    "delay_a_note_triplet",   "delay_b_note_triplet",   "delay_c_note_triplet",   "delay_d_note_triplet",
};
