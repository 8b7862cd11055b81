#pragma once
// test_app has one QApplication for all its tests, created before the first test by the
// global test environment in QtTestEnvironment.cpp. GUI tests just use qApp; never
// create a second application object.
#include <QApplication>

// The ad server of every GUI test unless a test starts its own: a closed port on this
// machine, so that no main window of a test ever asks the network for an ad.
inline const char* const NoAdServer = "127.0.0.1:1";
