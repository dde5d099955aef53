/*
 * Tests the two steps of opening an address: makeLaunchableUrl encodes it, or returns an empty
 * string to refuse it, and openUrlWithProgram starts a program with the result. A shell script
 * plays the program and leaves what it received in a folder, which the test polls.
 */
#include "common/platform/UrlLauncher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** An opener that records how many arguments it got and the first one. */
juce::File writeRecordingOpener (const juce::File& folder)
{
    const auto script = folder.getChildFile ("opener.sh");
    // The script fills args.tmp and renames it last, so the polling test never sees a half-written
    // args. The final parameters ask for no Unicode header and for bare \n line ends, since a \r
    // would become part of the shell commands.
    EXPECT_TRUE (script.replaceWithText ("#!/bin/sh\n"
                                         "printf '%s\\n' \"$#\" > \"" + folder.getFullPathName() + "/args.tmp\"\n"
                                         "printf '%s' \"$1\" >> \"" + folder.getFullPathName() + "/args.tmp\"\n"
                                         "mv \"" + folder.getFullPathName() + "/args.tmp\" \"" + folder.getFullPathName() + "/args\"\n",
                                         false, false, "\n"));
    EXPECT_TRUE (script.setExecutePermission (true));
    return script;
}

juce::String waitForRecordedArguments (const juce::File& folder)
{
    const auto args = folder.getChildFile ("args");
    // Waits at most 500 times 10 ms, or 5 seconds. If no file comes, the text is empty and the
    // caller's comparison fails.
    for (int i = 0; i < 500 && ! args.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    const auto text = args.loadFileAsString();
    // Once this is gone, a new args can only come from another start of the script.
    args.deleteFile();
    return text;
}
} // namespace

TEST (UrlLauncher, OnlyWebAddressesAndExistingPagesAreHandedOnWithOtherCharactersEncoded)
{
    testsupport::TempFolder folder;
    const auto page = folder.get().getChildFile ("manual page.html");
    ASSERT_TRUE (page.replaceWithText ("<html></html>"));

    struct Case
    {
        juce::String url;
        juce::String launched;
    };

    // A space becomes %20, an accented letter its two UTF-8 bytes, and a trailing line break is
    // dropped. Characters such as $ and ; stay, so the launch itself must keep them away from a
    // shell.
    const Case cases[] = {
        { "https://example.com/manual/", "https://example.com/manual/" },
        { "HTTPS://example.com/a?b=c&d=e#f", "HTTPS://example.com/a?b=c&d=e#f" },
        { "http://example.com/$(touch x)`id`;|\"<>", "http://example.com/$(touch%20x)%60id%60;%7C%22%3C%3E" },
        { juce::String::fromUTF8 ("https://example.com/caf\xc3\xa9 x\r\n"), "https://example.com/caf%C3%A9%20x" },
        { juce::URL (page).toString (false), juce::URL (page).toString (false) },
        { "file:///no/such/page.html", "" },
        { "ftp://example.com/", "" },
        { "javascript:alert(1)", "" },
        { "example.com", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (makeLaunchableUrl (c.url), c.launched);
    }
}

TEST (UrlLauncher, ShellCharactersReachTheOpenerAsOneArgument)
{
    testsupport::TempFolder folder;
    const auto opener = writeRecordingOpener (folder.get());
    const auto marker = folder.get().getChildFile ("ran");

    // Inside a quoted shell command, the first quote would close the string and either touch would
    // create the marker.
    const auto url = "https://example.com/x\"; touch " + marker.getFullPathName() + "; echo \"$(touch " + marker.getFullPathName() + ")";
    ASSERT_TRUE (openUrlWithProgram (url, opener.getFullPathName()));

    const auto recorded = waitForRecordedArguments (folder.get());
    EXPECT_EQ (recorded, "1\n" + makeLaunchableUrl (url));
    EXPECT_FALSE (marker.exists()) << "nothing in the address ran";

    // Refused addresses start nothing; an opener that is not there fails quietly.
    EXPECT_FALSE (openUrlWithProgram ("ftp://example.com", opener.getFullPathName()));
    EXPECT_FALSE (openUrlWithProgram ("https://example.com", folder.get().getChildFile ("missing").getFullPathName()));
    // A wrongly started opener needs a moment to write its file, so look only after a pause.
    juce::Thread::sleep (100);
    EXPECT_FALSE (folder.get().getChildFile ("args").exists());
}
