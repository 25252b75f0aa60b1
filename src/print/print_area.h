#pragma once

// The area of one diagram a lasso marks.
struct kPrintArea {
    int sceneId = 0;
    int shapeId = 0;
};
