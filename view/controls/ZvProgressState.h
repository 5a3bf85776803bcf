#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The five calls by which long operations report progress. The panel
// answers them on screen; the recorder answers them where nothing is shown.
class IZvProgress {
public:
    virtual ~IZvProgress() = default;
    virtual void Start(const std::string& title, int32_t sections) = 0;
    virtual void NextSection(const std::string& caption) = 0;
    // For operations that learn their number of sections as they go.
    virtual void AddSection(const std::string& caption) = 0;
    virtual void SetPercent(double percent) = 0;
    virtual void Finish() = 0;
    virtual bool Showing() const = 0;
};

// The counters behind a progress display and the fractions drawn from them.
class TZvProgressState {
public:
    void Start(int32_t sections);
    // Throws the assertion failure beyond the announced number of sections.
    void NextSection();
    void AddSection();
    // True when the rounded percent differs from the last one.
    bool SetPercent(double percent);
    bool SetProgress(int32_t value);

    // Done part of the whole run. No sections announced yet counts as nothing done.
    double OverallFraction() const;
    // Overall bar position, 0..100.
    int32_t OverallBarPosition() const;
    // The section row is drawn only for percents within 0..100.
    bool SectionDrawable() const { return iProgress >= 0 && iProgress <= 100; }

    int32_t Total = 0;
    int32_t Current = 0;
    int32_t iProgress = 0;
};

// Keeps the calls as text lines ("Start Title 3", "NextSection Caption",
// "AddSection Caption", "SetPercent 50", "Finish") and the same counters.
class TZvProgressRecorder : public IZvProgress {
public:
    void Start(const std::string& title, int32_t sections) override;
    void NextSection(const std::string& caption) override;
    void AddSection(const std::string& caption) override;
    void SetPercent(double percent) override;
    void Finish() override;
    bool Showing() const override { return showing_; }

    TZvProgressState State;
    std::string Title;
    std::string Caption;
    std::vector<std::string> Calls;

private:
    bool showing_ = false;
};
