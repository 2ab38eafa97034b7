// The basic controls of the toolkit, registered by SApplication under their tags.
#pragma once

#include "platform/soui/controls/sbutton.h"
#include "platform/soui/controls/scaption.h"
#include "platform/soui/controls/scheck_box.h"
#include "platform/soui/controls/sicon_wnd.h"
#include "platform/soui/controls/simage_button.h"
#include "platform/soui/controls/simage_wnd.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/controls/sradio_box.h"
#include "platform/soui/controls/spanel.h"
#include "platform/soui/controls/sscroll_view.h"
#include "platform/soui/controls/slistview.h"
#include "platform/soui/controls/sstatic.h"
#include "platform/soui/controls/stab_ctrl.h"
