// The whole engine API.
#pragma once

#include <vorlux/change_manager.h>
#include <vorlux/graph.h>
#include <vorlux/info.h>
#include <vorlux/item.h>
#include <vorlux/render_engine.h>
#include <vorlux/render_picture.h>
#include <vorlux/shared_mode.h>
#include <vorlux/values.h>
#if __has_include("vorlux/window.h")
#include <vorlux/window.h>
#endif
