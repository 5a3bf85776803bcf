#pragma once
// The text lines shown over the 3D view: permanent status lines and timed notices.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZvOpenGL;

// The form's message timer as a timed line sees it: its interval, and the switch that starts it.
class MessageTimerClass {
public:
    virtual ~MessageTimerClass() = default;
    virtual uint32_t GetInterval() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

class OpenGLMessageClass {
public:
    // A permanent line started now.
    explicit OpenGLMessageClass(const std::string& text);
    // A timed line living half the timer's interval; the timer is started.
    OpenGLMessageClass(const std::string& text, MessageTimerClass& timer);

    std::string text;
    // Tick count (ms) when the line was (re)started.
    double start = 0;
    // Milliseconds a timed line stays.
    double lifetime = 0;
    bool timed = false;

    bool IsExpired() const;
    void Restart(const std::string& newText, double newLifetime);
    // Line index (1-based) in yellow, from the top of the view.
    void DrawLine(TZvOpenGL& view, int32_t index) const;
};

class MessageClass {
public:
    MessageClass();
    ~MessageClass();
    MessageClass(const MessageClass&) = delete;
    MessageClass& operator=(const MessageClass&) = delete;

    void AddMessage(const std::string& text);
    void AddTimedMessage(const std::string& text, MessageTimerClass& timer);
    // Only one "Speed:" line is kept: a new speed text takes over the first one.
    bool ReplaceSpeedLine(const std::string& text, double lifetime);
    bool HasMessage(const std::string& text) const;
    void RemoveMessage(const std::string& text);
    void RemoveMessagesStartingWith(const std::string& prefix);
    void RemoveDateTimeLines();
    // dateTime in days since 30 December 1899.
    void ShowDateTime(double dateTime);
    void ShowUndefinedDateTime();
    // Every line, then the expired ones removed.
    void Draw(TZvOpenGL& view);

    int32_t Count() const { return static_cast<int32_t>(lines_.size()) - 1; }
    // Line i, 1-based; any other index is a range error.
    const OpenGLMessageClass& Line(int32_t i) const;
    OpenGLMessageClass& Line(int32_t i);

private:
    template <class Pred> void RemoveWhere(Pred pred);
    // Place 0 stays empty.
    std::vector<std::unique_ptr<OpenGLMessageClass>> lines_;
};
