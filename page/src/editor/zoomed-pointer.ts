// Clicks, drags and double-clicks in a zoomed sheet land on the letter under the pointer: the
// framework's reading of a point is given one system of units (see the kit's zoomed points).

import { Plugin } from 'prosemirror-state';
import { readPointsThroughZoom } from '../ui/pointer/zoomed-points';

export function zoomedPointer(): Plugin {
  return new Plugin({ view: (view) => ({ destroy: readPointsThroughZoom(view) }) });
}
