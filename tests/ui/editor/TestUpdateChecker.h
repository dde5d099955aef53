#pragma once

#include "ui/editor/UpdateChecker.h"

#include <atomic>
#include <memory>

namespace updatetest
{

/** What the test sets and sees of the checkers it makes. */
struct CheckerControl
{
    UpdateChecker::Result result;
    /** Stands for the network: run() waits for it until the check is cancelled. */
    juce::WaitableEvent answer { true };
    std::atomic<int> created { 0 }, answered { 0 }, gaveUp { 0 };
};

/** A checker whose request lasts until the test answers it or the check is cancelled. */
class TestUpdateChecker final : public UpdateChecker
{
public:
    TestUpdateChecker (ResultCallback callback, std::shared_ptr<CheckerControl> c)
        : UpdateChecker (std::move (callback)), control (std::move (c))
    {
        ++control->created;
    }

    ~TestUpdateChecker() override { stopChecking(); }

    void run() override
    {
        while (! threadShouldExit() && ! control->answer.wait (2))
        {
        }

        if (threadShouldExit())
        {
            ++control->gaveUp;
            return;
        }

        ++control->answered;
        postResult (control->result);
    }

private:
    std::shared_ptr<CheckerControl> control;
};

/** Makes the editor start test checkers while it lives. */
struct ScopedTestUpdateChecker
{
    explicit ScopedTestUpdateChecker (UpdateChecker::Result result, bool answerAtOnce = false)
        : previous (UpdateChecker::factory())
    {
        control->result = std::move (result);
        if (answerAtOnce)
            control->answer.signal();

        auto c = control;
        UpdateChecker::factory() = [c] (UpdateChecker::ResultCallback callback) -> std::unique_ptr<UpdateChecker>
        { return std::make_unique<TestUpdateChecker> (std::move (callback), c); };
    }

    ~ScopedTestUpdateChecker() { UpdateChecker::factory() = previous; }

    std::shared_ptr<CheckerControl> control = std::make_shared<CheckerControl>();
    UpdateChecker::Factory previous;
};

} // namespace updatetest
