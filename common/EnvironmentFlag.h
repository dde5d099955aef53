#pragma once

/** True exactly when the variable exists and its whole value is "1", "true", "TRUE", "yes"
    or "YES" (case-sensitive, no trimming). Does not modify the environment. Any thread, but
    not concurrently with code that changes the environment. */
bool readEnvironmentFlag (const char* name);

#include <string>

/** True for exactly "1", "true", "TRUE", "yes" or "YES"; false for null. Allocates nothing,
    so the audio thread may use it on a value it has just read. */
bool isEnvironmentTrueWord (const char* value) noexcept;

/** The variable's value; empty when unset. */
std::string readEnvironmentString (const char* name);

/** The C conversion of the value to a double (0 for text that is no number); the default
    when the variable is unset or empty. */
double readEnvironmentDouble (const char* name, double defaultValue);

/** The C conversion of the value to a long, clamped to int; the default when unset or empty. */
int readEnvironmentInteger (const char* name, int defaultValue);
