// One QApplication for a whole test program, made before the first test runs,
// with whatever start-up steps the program's own start-up would run first.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

class QtEnvironment : public ::testing::Environment {
public:
    explicit QtEnvironment(std::function<void(QApplication&)> startUp = {}) : startUp_(std::move(startUp)) {}

    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "quellmark-test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        if (startUp_)
            startUp_(*app_);
    }

private:
    std::function<void(QApplication&)> startUp_;
    QApplication* app_ = nullptr;
};
