#pragma once
// The property tree behind CSettingsMgr: sections as top-level children, each holding
// its keys; names and values are UTF-8. Include only where the tree itself is needed.
#include <boost/property_tree/ptree.hpp>

#include "core/settings_mgr.h"

struct CSettingsTree {
    boost::property_tree::ptree tree;
};
