#pragma once
// What every fuzz target needs around the code under test: a verdict that libFuzzer keeps, the input
// written to a private file, and a front end that answers nothing on its own.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/ui_services.h"

namespace korvandel::fuzz {

inline std::uint8_t ByteAt(std::span<const std::uint8_t> data, std::size_t i) { return i < data.size() ? data[i] : 0; }

// An oracle failure is a bug in the code under test; abort so that libFuzzer keeps the input.
void Expect(bool condition, const char* what);

// Bytes written to a file in a folder private to this process, removed again when the scope ends.
class TempVolume {
public:
    explicit TempVolume(std::span<const std::uint8_t> bytes);
    ~TempVolume();
    TempVolume(const TempVolume&) = delete;
    TempVolume& operator=(const TempVolume&) = delete;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// A front end that shows nothing. The choices are left to each target: what a user answers is part
// of what one target explores and a fault in another.
class QuietUi : public UiServices {
public:
    void SetStatusText(const std::string&) override {}
    void ShowProgress(int) override {}
    void ResetProgress() override {}
    void Pump() override {}
    bool Question(const std::string&, const std::string&) override { return false; }
    void ErrorBox(const std::string&, const std::string&) override { ++errorBoxes; }
    void InfoBox(const std::string&, const std::string&) override {}

    int errorBoxes = 0;
};

}  // namespace korvandel::fuzz
