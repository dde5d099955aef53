// What the open editor costs while it shows one main tab: the real editor in a window on the
// display (run it under xvfb-run), the message loop dispatching as the program's does, and the
// process's CPU time over a few seconds of wall time as a share of one core. "idle" leaves the
// processor unprepared, as with no audio device; "chord" plays a held chord through it on a
// thread of its own at real time, so the meters and dots move. Its own CPU time is counted
// apart ("audio_core"), and "editor_core" is the rest. The machine may be shared: CPU time,
// not wall time, is the measure, and the wall time per tab is fixed.

#include "processor/CorvaneAudioProcessor.h"
#include "ui/editor/CorvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

namespace juce
{
// The framework's own loop step (Linux), as its dispatch loop calls it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double measuredSeconds = 4.0;
constexpr int settleMs = 1500;

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Dispatches messages, sleeping in the loop's own wait between them, for the given time. */
void runMessageLoopFor (int milliseconds)
{
    bool done = false;
    juce::Timer::callAfterDelay (milliseconds, [&done] { done = true; });
    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** A per-user folder of its own, so the run neither reads nor changes the user's settings. */
struct ScopedHome
{
    ScopedHome() : previous (std::getenv ("HOME"))
    {
        folder = juce::File::createTempFile ("fellmoor-editor-bench");
        folder.getChildFile (".config").createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (! previous.isEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::String previous;
    juce::File folder;
};

/** Plays a held chord at real time on its own thread, 512 frames a block at 48 kHz. */
class ChordPlayer
{
public:
    explicit ChordPlayer (CorvaneAudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~ChordPlayer()
    {
        stop = true;
        thread.join();
        processor.releaseResources();
    }

    double cpuSeconds() const { return cpu.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 4 * i, (juce::uint8) 100), i);

        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        while (! stop)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
            cpu = threadCpuSeconds();
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    CorvaneAudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<double> cpu { 0.0 };
    std::thread thread;
};

/** The processor and its editor in a window on the display, made once for every case. */
struct OpenEditor
{
    OpenEditor()
        : owned (createPluginFilter()), processor (dynamic_cast<CorvaneAudioProcessor&> (*owned))
    {
        editor.reset (dynamic_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        runMessageLoopFor (settleMs);
    }

    ~OpenEditor()
    {
        editor.reset();
        owned.reset();
    }

    bool showTab (MainTabId id)
    {
        const auto index = editor->findTabIndex ((int) id);
        if (index < 0)
            return false;
        editor->getMainTabs()->setCurrentTabIndex (index);
        return true;
    }

    ScopedHome home;
    std::unique_ptr<juce::AudioProcessor> owned;
    CorvaneAudioProcessor& processor;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};

std::unique_ptr<OpenEditor>& openEditorHolder()
{
    static std::unique_ptr<OpenEditor> instance;
    return instance;
}

OpenEditor& openEditor()
{
    auto& holder = openEditorHolder();
    if (holder == nullptr)
        holder = std::make_unique<OpenEditor>();
    return *holder;
}

void measureTab (benchmark::State& state, MainTabId tab, bool chord)
{
    auto& open = openEditor();
    if (! open.showTab (tab))
    {
        state.SkipWithError ("the tab does not exist (no resources?)");
        return;
    }

    std::unique_ptr<ChordPlayer> player;
    if (chord)
        player = std::make_unique<ChordPlayer> (open.processor);
    runMessageLoopFor (settleMs);

    double cpu = 0.0, audio = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const auto audioBefore = player != nullptr ? player->cpuSeconds() : 0.0;
        const auto cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        runMessageLoopFor ((int) (measuredSeconds * 1000.0));
        wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
        cpu += processCpuSeconds() - cpuBefore;
        audio += (player != nullptr ? player->cpuSeconds() : 0.0) - audioBefore;
    }

    player.reset();
    state.counters["process_core"] = cpu / wall;
    state.counters["audio_core"] = audio / wall;
    state.counters["editor_core"] = (cpu - audio) / wall;
}

void registerTabs()
{
    const std::pair<const char*, MainTabId> tabs[] = {
        { "dashboard", MainTabId::dashboard },     { "presets", MainTabId::presets },
        { "editor", MainTabId::editor },           { "modulators", MainTabId::modulators },
        { "controllers", MainTabId::controllers }, { "settings", MainTabId::settings },
    };

    for (const bool chord : { false, true })
        for (const auto& [name, id] : tabs)
            benchmark::RegisterBenchmark ((juce::String ("EditorAtRest/") + (chord ? "chord/" : "idle/") + name).toRawUTF8(),
                                          [id = id, chord] (benchmark::State& state) { measureTab (state, id, chord); })
                ->Iterations (1)
                ->Unit (benchmark::kSecond)
                ->UseRealTime();
}
} // namespace

int main (int argc, char** argv)
{
    // Marks the program as an application before the display opens, so that the framework
    // installs its X error handlers: without a window manager some window properties fail,
    // and Xlib's default handler would end the process. Nothing calls the creator.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    registerTabs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The editor goes while the framework is still there.
    openEditorHolder().reset();
    return 0;
}
