#pragma once

/** True exactly when the variable exists and its whole value is "1", "true", "TRUE", "yes"
    or "YES" (case-sensitive, no trimming). Does not modify the environment. Any thread, but
    not concurrently with code that changes the environment. */
bool readEnvironmentFlag (const char* name);
