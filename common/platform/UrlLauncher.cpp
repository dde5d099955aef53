/*
 * Checks and encodes an address, then starts a desktop program with it as the single argument.
 * makeLaunchableUrl() is the gate: it returns empty text for an address of another kind, and
 * openUrlWithProgram() then starts nothing. The child is waited for on a detached thread, so the
 * caller does not block.
 */
#include "common/platform/UrlLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace
{
/** Unreserved and reserved characters of an address, and "%" of an existing escape. */
bool isAddressCharacter (char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    // "%" is in the list so that an existing "%20" stays as it is and does not become "%2520".
    return juce::CharPointer_ASCII ("-._~:/?#[]@!$&'()*+,;=%").indexOf ((juce::juce_wchar) (unsigned char) c) >= 0;
}

juce::String percentEncodeOthers (const juce::String& text)
{
    juce::String encoded;
    const auto* bytes = text.toRawUTF8();

    for (auto* p = bytes; *p != 0; ++p)
    {
        // Works on bytes, so "é" turns into its two UTF-8 bytes, "%C3%A9".
        if (isAddressCharacter (*p))
            encoded << *p;
        else
            encoded << "%" << juce::String::toHexString ((int) (unsigned char) *p).paddedLeft ('0', 2).toUpperCase();
    }

    return encoded;
}
} // namespace

juce::String makeLaunchableUrl (const juce::String& url)
{
    const auto address = url.trim();

    if (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://"))
        return percentEncodeOthers (address);

    if (address.startsWithIgnoreCase ("file://"))
    {
        const auto file = juce::URL (address).getLocalFile();
        if (file.existsAsFile())
            return percentEncodeOthers (address);
    }

    return {};
}

bool openUrlWithProgram (const juce::String& url, const juce::String& program)
{
    const auto address = makeLaunchableUrl (url).toStdString();
    if (address.empty() || program.isEmpty())
        return false;

    const auto programText = program.toStdString();
    // These pointers refer to the two local strings, which must stay alive until the spawn call
    // returns.
    char* argv[] = { const_cast<char*> (programText.c_str()), const_cast<char*> (address.c_str()), nullptr };

    pid_t child = 0;
    // True later means that the program started; its own exit status is collected but not
    // reported.
    if (posix_spawnp (&child, programText.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;

    // The opener hands the address over and exits; reap it off the caller's thread.
    std::thread ([child] { int status = 0; ::waitpid (child, &status, 0); }).detach();
    return true;
}

bool openUrlInBrowser (const juce::String& url)
{
    return openUrlWithProgram (url, "xdg-open");
}
