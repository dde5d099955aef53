/*
 * Turns the argument list into a StartupOptions value. Each argument goes through a fixed series
 * of matchers until one takes it; a value option may also take the argument after it. Duplicates
 * add warnings and parsing goes on, while the first error ends it and leaves the fields set so far
 * in place.
 */
#include "standalone/StartupOptions.h"

namespace
{
    bool isQuote (juce::juce_wchar c) { return c == '"' || c == '\''; }

    // Drops a leading quote and then a trailing one; the two need not match.
    juce::String unquote (juce::String text)
    {
        // Only a leading quote starts the stripping: "Main" in quotes and "Main with just the
        // first quote both give Main, but Main" keeps its trailing quote. A lone quote gives an
        // empty string.
        if (text.isNotEmpty() && isQuote (text[0]))
        {
            text = text.substring (1);

            if (text.isNotEmpty() && isQuote (text.getLastCharacter()))
                text = text.dropLastCharacters (1);
        }

        return text;
    }

    juce::String noValueError (const juce::String& name)
    {
        return "error: option '" + name + "' does not take a value.";
    }

    // The member pointer lets one matcher serve all plain flags, and the field it points to also
    // records that the flag was seen.
    struct FlagOption
    {
        const char* name;
        bool StartupOptions::*field;
        const char* duplicateWarning;
    };

    const FlagOption versionOption { "--version", &StartupOptions::version, "warning: duplicate --version ignored." };
    const FlagOption automationOption { "--automation", &StartupOptions::automation, "warning: duplicate --automation ignored." };
    const FlagOption noRestoreOption { "--no-restore", &StartupOptions::noRestore, "warning: duplicate --no-restore ignored." };
    const FlagOption minimisedOption { "--minimised", &StartupOptions::minimised, "warning: duplicate --minimised ignored." };

    // `none` passes the argument to the next matcher, `handled` means it was consumed, and `stop`
    // comes with `error` set and ends the parse.
    enum class Match { none, handled, stop };

    Match matchFlag (const FlagOption& option, const juce::String& arg, StartupOptions& o)
    {
        if (arg == option.name)
        {
            // Must come before the assignment below, or the first use would already warn.
            if (o.*option.field)
                o.warnings.add (option.duplicateWarning);

            o.*option.field = true;
            return Match::handled;
        }

        return Match::none;
    }

    Match matchFlagWithValue (const FlagOption& option, const juce::String& arg, StartupOptions& o)
    {
        // Gives --version=1 its own error. The "=" is part of the test, so --versions falls
        // through to the unknown option error.
        if (arg.startsWith (juce::String (option.name) + "="))
        {
            o.error = noValueError (option.name);
            return Match::stop;
        }

        return Match::none;
    }

    struct ValueOption
    {
        const char* name;
        juce::String StartupOptions::*field;
        const char* duplicateWarning;
        const char* missingValueError;
    };

    const ValueOption notifyOption { "--notify", &StartupOptions::notify, "warning: duplicate --notify; using last value.",
                                     "error: option '--notify' requires a value." };
    const ValueOption titleOption { "--title", &StartupOptions::title, "warning: duplicate --title; using last value.",
                                    "error: option '--title' requires a value." };

    void takeValue (const ValueOption& option, const juce::String& raw, StartupOptions& o)
    {
        // A non-empty field means an earlier value, since an empty one would have ended the parse.
        // After --title A --title B the title is B, with one warning.
        if ((o.*option.field).isNotEmpty())
            o.warnings.add (option.duplicateWarning);

        o.*option.field = requireNonEmptyOptionValue (option.name, raw, o.error);
    }

    // Handles both forms; `index` moves past a consumed value argument.
    Match matchValueOption (const ValueOption& option, const juce::StringArray& args, int& index, StartupOptions& o)
    {
        const auto& arg = args[index];

        if (auto inlineValue = inlineOptionValue (arg, option.name))
        {
            takeValue (option, *inlineValue, o);
            // Any earlier error would have stopped the parse, so one found here comes from this
            // value.
            return o.error.isEmpty() ? Match::handled : Match::stop;
        }

        if (arg == option.name)
        {
            if (index + 1 >= args.size())
            {
                o.error = option.missingValueError;
                return Match::stop;
            }

            // Moves the caller's index onto the value: with --title at 0 and its value at 1, the
            // loop goes on at 2. The value is taken even if it looks like an option, so --title
            // --version sets the title to "--version".
            takeValue (option, args[++index], o);
            return o.error.isEmpty() ? Match::handled : Match::stop;
        }

        return Match::none;
    }

    Match parseOne (const juce::StringArray& args, int& index, StartupOptions& o)
    {
        const auto& arg = args[index];

        // Both spellings share one field, so --help followed by --? counts as a duplicate.
        if (arg == "--help" || arg == "--?")
        {
            if (o.help)
                o.warnings.add ("warning: duplicate help option ignored.");

            o.help = true;
            return Match::handled;
        }

        if (arg.startsWith ("--help=") || arg.startsWith ("--?="))
        {
            // Cutting at the "=" names the spelling that was typed, --help or --?.
            o.error = noValueError (arg.upToFirstOccurrenceOf ("=", false, false));
            return Match::stop;
        }

        if (auto m = matchFlag (versionOption, arg, o); m != Match::none)
            return m;

        if (auto m = matchFlagWithValue (versionOption, arg, o); m != Match::none)
            return m;

        if (auto m = matchFlag (automationOption, arg, o); m != Match::none)
            return m;

        // Repeats pass without a warning. With "=" and a value it matches nothing and ends as an
        // unknown option.
        if (arg == "--audio-device-probe")
        {
            o.audioDeviceProbe = true;
            return Match::handled;
        }

        if (auto m = matchFlagWithValue (automationOption, arg, o); m != Match::none)
            return m;

        for (auto* step : { &noRestoreOption, &minimisedOption })
        {
            if (auto m = matchFlag (*step, arg, o); m != Match::none)
                return m;

            if (auto m = matchFlagWithValue (*step, arg, o); m != Match::none)
                return m;
        }

        for (auto* step : { &notifyOption, &titleOption })
            if (auto m = matchValueOption (*step, args, index, o); m != Match::none)
                return m;

        // Reached only when no matcher took the argument. A single dash is enough to count as an
        // option, so -x is unknown rather than positional.
        if (arg.startsWith ("-"))
            o.error = "error: unknown option '" + arg + "'.";
        else
            o.error = "error: unexpected positional argument '" + arg + "'.";

        return Match::stop;
    }
}

std::optional<juce::String> inlineOptionValue (const juce::String& argument, const juce::String& optionName)
{
    // With the "=" in the prefix, --titles=x is not taken for --title. A bare --title= yields an
    // empty string, not "no value", so the caller can reject it as empty.
    const auto prefix = optionName + "=";

    if (! argument.startsWith (prefix))
        return std::nullopt;

    return unquote (argument.substring (prefix.length()));
}

juce::String requireNonEmptyOptionValue (const juce::String& optionName, const juce::String& rawValue,
                                         juce::String& error)
{
    // Trimming comes before unquoting, so blanks inside quotes survive: a quoted single space is
    // accepted, an unquoted one is an error.
    const auto value = unquote (rawValue.trim());

    // `error` is written only on failure; on success it keeps what it held.
    if (value.isEmpty())
        error = "error: option '" + optionName + "' requires a non-empty value.";

    return value;
}

StartupOptions parseCommandLine (const juce::StringArray& arguments)
{
    StartupOptions options;

    // parseOne takes `i` by reference and may advance it. Arguments after an error are not looked
    // at, so in --bad --help the help flag stays unset.
    for (int i = 0; i < arguments.size(); ++i)
        if (parseOne (arguments, i, options) == Match::stop)
            break;

    return options;
}
