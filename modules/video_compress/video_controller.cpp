#include "modules/video_compress/video_controller.h"
