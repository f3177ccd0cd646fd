// Puts the run-time back in its state at process start before each test.
#pragma once

#include "errors/errors.h"
#include "frame/frame.h"
#include "tests/fake_platform.h"
#include "textout/textout.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>

class Runtime : public ::testing::Test {
protected:
  void SetUp() override {
    fake::Reset_For_Test();
    errors::Reset_For_Test();
    textout::Reset_For_Test();
    frame::Reset_For_Test();
  }
};

// Runs body as the run-time runs a protected call. True when it completed. The
// body must hold nothing that needs destroying: an error leaves it by a jump.
template <class Body> bool Completes(Body body) {
  return errors::Run_Protected([](void* b) { (*static_cast<Body*>(b))(); }, &body);
}

// A raise with a fixed text, as from a check of the test's own.
[[noreturn]] inline void Raise(const errors::Identity& id, errors::Text text) {
  errors::Raise_With_Text(id, text, {.kind = errors::Origin::Kind::Check, .source = "test"});
}

inline std::string Message() {
  errors::Text message = errors::current_error.Message();
  return {message.begin(), message.end()};
}
inline std::string Error_Name() {
  return errors::current_error.id->full_name;
}
