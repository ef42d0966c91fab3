// Text written piece by piece to where it goes: a string for tests, a file of an output set
// for reports too large to hold whole in memory (the detection matrix of 10^6 vectors).
#pragma once

#include <string>
#include <string_view>

class TextOut {
  public:
    virtual ~TextOut() = default;
    TextOut& operator+=(std::string_view text) {
        buffer_ += text;
        if (buffer_.size() >= drainAt)
            drain();
        return *this;
    }
    TextOut& operator+=(char c) {
        buffer_ += c;
        if (buffer_.size() >= drainAt)
            drain();
        return *this;
    }

  protected:
    // Hands the buffer on and clears it.
    virtual void drain() = 0;
    std::string buffer_;

  private:
    static constexpr size_t drainAt = 1 << 20;
};

class StringOut : public TextOut {
  public:
    std::string str() {
        drain();
        return std::move(text_);
    }

  protected:
    void drain() override {
        text_ += buffer_;
        buffer_.clear();
    }

  private:
    std::string text_;
};
