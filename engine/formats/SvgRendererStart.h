#pragma once
// Starts the renderer for one drawing (see svgrender/): forked by the renderer's fork server
// where the system has one (the server starts with the first drawing and lives as long as this
// program), else the renderer program itself.
#include "engine/ChildProcess.h"
#include "engine/formats/SvgLimits.h"

#include <string>

// False with a reason when no renderer can be started.
bool StartSvgRenderer(TChildProcess& Child, const TSvgLimits& Limits, std::string& Error);
