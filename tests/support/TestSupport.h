#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <ostream>

namespace juce
{
// Readable gtest failure messages for JUCE values.
inline void PrintTo (const File& f, std::ostream* os) { *os << '"' << f.getFullPathName() << '"'; }
inline void PrintTo (const String& s, std::ostream* os) { *os << '"' << s << '"'; }
} // namespace juce

namespace testsupport
{

/** A fresh folder that is removed again when the object goes. */
class TempFolder
{
public:
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      // Test cases run as parallel processes: the process id keeps their
                      // folders apart where a name check alone could race.
                      .getNonexistentChildFile ("fellmoor-test-" + juce::String ((int) ::getpid()), "", false))
    {
        folder.createDirectory();
    }

    // Not File::deleteRecursively: the framework takes a socket for a folder (its mode has the
    // folder bit), fails to remove it, and so leaves every folder above it behind.
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
    }

    const juce::File& get() const noexcept { return folder; }
    juce::File operator[] (const char* relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder;
};

/** Sets an environment variable for the object's lifetime. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToSet, const juce::String& value) : name (nameToSet)
    {
        if (const char* old = std::getenv (name))
        {
            hadValue = true;
            previous = old;
        }
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        if (hadValue)
            ::setenv (name, previous.c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    bool hadValue = false;
    std::string previous;
};

/** Points the per-user application-data folder at a temporary folder. JUCE derives it from
    the home folder ("~/.config"), so the home folder is what moves. */
class ScopedUserDataFolder
{
public:
    ScopedUserDataFolder() : environment ("HOME", temp.get().getFullPathName())
    {
        get().createDirectory();
    }

    juce::File get() const { return temp.get().getChildFile (".config"); }

private:
    TempFolder temp;
    ScopedEnvironment environment;
};

/** Captures everything written to the process's standard error stream. */
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush (stderr);
        file = std::tmpfile();
        savedFd = ::dup (STDERR_FILENO);
        ::dup2 (::fileno (file), STDERR_FILENO);
    }

    ~StderrCapture() { restore(); }

    /** Restores standard error and returns what was written meanwhile. */
    std::string finish()
    {
        restore();
        std::string result;
        std::rewind (file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread (buffer, 1, sizeof (buffer), file)) > 0)
            result.append (buffer, n);
        return result;
    }

private:
    void restore()
    {
        if (savedFd < 0)
            return;
        std::fflush (stderr);
        ::dup2 (savedFd, STDERR_FILENO);
        ::close (savedFd);
        savedFd = -1;
    }

    std::FILE* file = nullptr;
    int savedFd = -1;
};

} // namespace testsupport
