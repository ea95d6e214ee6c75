#pragma once
// Driving windows from the event loop: timed steps (also inside modal loops),
// answering modal boxes and screenshots of what a user would see.

#include <fx.h>
#include <gtest/gtest.h>

#include <algorithm>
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
