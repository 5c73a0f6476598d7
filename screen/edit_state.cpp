#include "screen/edit_state.h"

#include <cstddef>

namespace screen {

namespace {

// Character 255 is left out: on the PC it is typed with Alt on the keypad and ends the step.
bool TypedCharacter(platform::KeyCode key) { return key >= 32 && key <= 254; }

bool AllowedWhenNumeric(platform::KeyCode key) {
  return (key >= '0' && key <= '9') || key == '-' || key == '+';
}

// Removes the cell's character, closing up the rest and blanking the last cell.
void RemoveAt(std::string& buffer, int cell) {
  buffer.erase(static_cast<std::size_t>(cell - 1), 1);
  buffer.push_back(' ');
}

}  // namespace

FieldState StartStep(const std::string& text, int width, int cell) {
  FieldState state;
  state.buffer = text.substr(0, static_cast<std::size_t>(width));
  state.buffer.resize(static_cast<std::size_t>(width), ' ');
  state.position = cell < 1 ? 1 : cell > width ? width : cell;
  state.cursor = {state.position, true};
  return state;
}

KeyStep ApplyKey(const FieldState& state, platform::KeyCode key, const FieldRules& rules) {
  FieldState next = state;
  const int width = static_cast<int>(next.buffer.size());
  const auto cell = [&next](int at) -> char& {
    return next.buffer[static_cast<std::size_t>(at - 1)];
  };

  if (key == kBackspace) {
    --next.position;
    // Hidden on the new position, even one left of the field when the position became 0.
    next.cursor = {next.position, false};
    if (next.position >= 1) {
      if (next.insertMode) {
        RemoveAt(next.buffer, next.position);
      } else {
        cell(next.position) = ' ';
      }
    }
  } else if (TypedCharacter(key)) {
    if (rules.numericOnly && !AllowedWhenNumeric(key)) return {state, StepGoes::kEndsRefused};
    // The filter looks at the code as typed; the capital is what is stored.
    const char character =
        static_cast<char>(rules.upperCase && key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
    next.cursor = {next.position, false};
    if (next.insertMode) {
      next.buffer.insert(static_cast<std::size_t>(next.position - 1), 1, character);
      next.buffer.pop_back();
    } else {
      cell(next.position) = character;
    }
    ++next.position;
  } else if (key == kLeft) {
    --next.position;
  } else if (key == kRight) {
    ++next.position;
  } else if (key == kHome) {
    next.position = 1;
  } else if (key == kEnd) {
    const auto last = next.buffer.find_last_not_of(' ');
    next.position = last == std::string::npos ? 1 : static_cast<int>(last) + 2;
    if (next.position > width) next.position = width;
  } else if (key == kInsert) {
    next.insertMode = !next.insertMode;
    next.modeShaped = true;
  } else if (key == kDelete) {
    RemoveAt(next.buffer, next.position);
  } else {
    return {state, StepGoes::kEnds};  // Enter, Esc and every key outside the table
  }

  if (next.position < 1 || next.position > width) return {next, StepGoes::kEnds};
  next.cursor = {next.position, true};
  return {next, StepGoes::kOn};
}

std::string FieldText(const FieldState& state) {
  const auto last = state.buffer.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : state.buffer.substr(0, last + 1);
}

}  // namespace screen
