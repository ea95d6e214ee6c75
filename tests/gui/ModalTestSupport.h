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

#include "TestDeadline.h"

// Runs steps from the event loop, also from inside modal loops. Each step has
// a selector of its own: the toolkit keeps one timer per target and selector.
class TimerProbe : public FX::FXObject
{
    FXDECLARE(TimerProbe)

public:
    enum
    {
        ID_FIRST_STEP = 1,
        ID_LAST_STEP = ID_FIRST_STEP + 31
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
    static constexpr std::chrono::seconds kStepTimeout = Scaled(std::chrono::seconds(20));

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

// What a top-level window shows.
ShownWindow Describe(FX::FXTopWindow* window);

// Answers every message box that opens while it exists: records what it showed
// and closes it with its OK button. Polls from the event loop, so it also sees
// boxes that open inside other modal loops.
class MessageBoxCloser : public FX::FXObject
{
    FXDECLARE(MessageBoxCloser)

public:
    enum
    {
        ID_POLL = 1
    };

    explicit MessageBoxCloser(FX::FXApp& app);
    ~MessageBoxCloser() override;

    const std::vector<ShownWindow>& Boxes() const { return m_oBoxes; }
    void Clear() { m_oBoxes.clear(); }

    long OnPoll(FX::FXObject*, FX::FXSelector, void*);

protected:
    MessageBoxCloser() = default;

private:
    FX::FXApp* m_pApp = nullptr;
    std::vector<ShownWindow> m_oBoxes;
};

// Runs the event loop until done() holds or the deadline passes; false then.
bool RunEventsUntil(FX::FXApp& app, const std::function<bool()>& done,
                    std::chrono::milliseconds deadline = std::chrono::milliseconds(kDeadlineMs));

// The first widget of type T below root (depth first) that matches.
template <typename T>
T* FindWidget(
    FX::FXWindow* root, const std::function<bool(T*)>& matches = [](T*) { return true; })
{
    for (FX::FXWindow* child = root->getFirst(); child != nullptr; child = child->getNext())
    {
        if (auto* widget = dynamic_cast<T*>(child); widget != nullptr && matches(widget))
            return widget;
        if (T* found = FindWidget<T>(child, matches))
            return found;
    }
    return nullptr;
}

// Every widget of type T below root, depth first.
template <typename T>
std::vector<T*> FindWidgets(FX::FXWindow* root)
{
    std::vector<T*> found;
    FindWidget<T>(root,
                  [&](T* widget)
                  {
                      found.push_back(widget);
                      return false;
                  });
    return found;
}

// The button below root whose label is text (without its '&').
FX::FXButton* FindButton(FX::FXWindow* root, const char* text);

// Paints what is pending and saves the whole screen as <name>.png in the test's
// working directory; returns the path.
std::string SaveScreenshot(FX::FXApp& app, const std::string& name);
