#pragma once
// test_app has one QApplication for all its tests, created before the first test by the
// global test environment in QtTestEnvironment.cpp. GUI tests just use qApp; never
// create a second application object.
#include <QApplication>
