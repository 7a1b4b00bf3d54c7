// Where things lie on the window and in the frame: the live picture fitted into its control, the
// cut frame kept on the grabbed picture, and the cut frame carried over to the frame's pixels.
#pragma once

namespace camsnap {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// The control that shows the live picture and the grabbed frame (VCap, imgCapPicBase).
inline constexpr Size kPreviewSize{320, 240};
// The portrait handed back and shown, and the cut frame's size.
inline constexpr Size kPortraitSize{102, 136};
// The cut frame's place before the user moves it.
inline constexpr Rect kStartCutFrame{111, 52, 102, 136};

// The size the live picture is shown at in a control of `control` size, keeping the frame's
// proportions, placed at the control's top left. A frame without a size fills the control.
Size FitPreview(Size control, Size frame);

// The cut frame after a drag, moved back onto `image` edge by edge: top, left, bottom, right.
Rect ClampCutFrame(Rect frame, Rect image);

// The region of the frame's own pixels under the cut frame, as the live picture showed it (fitted
// into `control` at its top left), kept inside the frame.
Rect MapCutToFrame(Rect cut, Size control, Size frame);

}  // namespace camsnap
