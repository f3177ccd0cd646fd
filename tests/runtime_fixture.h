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
    fake::Reset();
    errors::current_error = {};
    errors::Available_Memory = 0;
    errors::report_stage = errors::Report_Stage::None;
    errors::Clear_Identity_Table();
    errors::Forget_Trace();
    textout::Open_Files = nullptr;
    textout::Current_In = textout::Current_Out = textout::Current_Err = nullptr;
    runtime_finalized = false;
    __quil_handler_installed = 0;
    frame::global_final_list = nullptr;
    frame::finalize_library = nullptr;
    frame::secondary_stack = nullptr;
  }
};

// Runs body as the run-time runs a protected call. True when it completed. The
// body must hold nothing that needs destroying: an error leaves it by a jump.
template <class Body> bool Completes(Body body) {
  return errors::Run_Protected([](void* b) { (*static_cast<Body*>(b))(); }, &body);
}

inline std::string Message() {
  errors::Text message = errors::current_error.Message();
  return {message.begin(), message.end()};
}
inline std::string Error_Name() {
  return errors::current_error.id->full_name;
}
