#pragma once
// Driving windows from the event loop: timed steps (also inside modal loops),
// answering modal boxes and screenshots of what a user would see.

#include <fx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Runs steps from the event loop, also from inside modal loops. Each step has
// a selector of its own: the toolkit keeps one timer per target and selector.
class TimerProbe : public FX::FXObject
{
    FXDECLARE(TimerProbe)

public:
    enum
    {
        ID_FIRST_STEP = 1,
        ID_LAST_STEP = ID_FIRST_STEP + 15
    };

    void Schedule(FX::FXApp& app, std::function<void()> step, FX::FXuint delayMs = 10)
    {
        m_oSteps.push_back(std::move(step));
        ASSERT_LE(m_oSteps.size(), static_cast<size_t>(ID_LAST_STEP - ID_FIRST_STEP + 1));
        app.addTimeout(this, static_cast<FX::FXSelector>(ID_FIRST_STEP + m_oSteps.size() - 1), delayMs);
    }

    long OnStep(FX::FXObject*, FX::FXSelector selector, void*)
    {
        m_oSteps[FXSELID(selector) - ID_FIRST_STEP]();
        return 1;
    }

private:
    std::vector<std::function<void()>> m_oSteps;
};

// Steps that run from the event loop, also inside modal loops: each waits until its
// condition holds, then acts. A step that waits too long fails with its description
// and ends every loop.
class Script : public FX::FXObject
{
    FXDECLARE(Script)

public:
    enum
    {
        ID_TICK = 1
    };

    Script() = default;
    explicit Script(FX::FXApp* application) : app(application) {}

    Script& Then(std::string what, std::function<bool()> condition, std::function<void()> action)
    {
        steps.push_back({std::move(what), std::move(condition), std::move(action)});
        return *this;
    }

    void Start()
    {
        deadline = std::chrono::steady_clock::now() + kStepTimeout;
        app->addTimeout(this, ID_TICK, 10);
    }

    bool Done() const { return next == steps.size(); }

    ~Script() override { app->removeTimeout(this, ID_TICK); }

    long OnTick(FX::FXObject*, FX::FXSelector, void*)
    {
        if (next == steps.size())
            return 1;
        // Re-armed before acting: an action may run a modal loop of its own.
        app->addTimeout(this, ID_TICK, 10);
        Step& step = steps[next];
        if (step.condition())
        {
            ++next;
            deadline = std::chrono::steady_clock::now() + kStepTimeout;
            step.action();
        }
        else if (std::chrono::steady_clock::now() > deadline)
        {
            ADD_FAILURE() << "timed out waiting for: " << step.what;
            next = steps.size();
            app->exit(1);
        }
        return 1;
    }

private:
    static constexpr std::chrono::seconds kStepTimeout{20};

    struct Step
    {
        std::string what;
        std::function<bool()> condition;
        std::function<void()> action;
    };

    FX::FXApp* app = nullptr;
    std::vector<Step> steps;
    size_t next = 0;
    std::chrono::steady_clock::time_point deadline;
};

struct ShownWindow
{
    std::string title;
    std::vector<std::string> labels;
};

inline void CollectLabels(FX::FXWindow* window, std::vector<std::string>& labels)
{
    for (FX::FXWindow* child = window->getFirst(); child != nullptr; child = child->getNext())
    {
        if (auto* label = dynamic_cast<FX::FXLabel*>(child))
            labels.push_back(label->getText().text());
        CollectLabels(child, labels);
    }
}

// Records the modal window that is open now and closes it.
inline void CloseModal(FX::FXApp& app, ShownWindow& shown)
{
    auto* window = dynamic_cast<FX::FXTopWindow*>(app.getModalWindow());
    ASSERT_NE(window, nullptr);
    shown.title = window->getTitle().text();
    CollectLabels(window, shown.labels);
    app.stopModal(window, 0);
}

inline bool HasLabel(const ShownWindow& shown, const std::string& text)
{
    return std::find(shown.labels.begin(), shown.labels.end(), text) != shown.labels.end();
}

// Paints what is pending and saves the whole screen as <name>.png in the test's
// working directory; returns the path.
std::string SaveScreenshot(FX::FXApp& app, const std::string& name);
