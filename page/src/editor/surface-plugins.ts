// The surface's plug-ins in key priority order, highest first: find (250), character completion
// (200), then the element menu's key (150) and the ordinary ones (comments, the live redline and
// spelling among them), then the page view, the caret's block kept laid out, and whatever the surface is given besides.

import type { Plugin } from 'prosemirror-state';
import { caretBlock } from './caret-block';
import { completionPlugin } from './completion';
import { completionListView } from './completion-view';
import type { KeyStyle } from './element-entry';
import { findPlugins } from './find';
import { pagination } from './pagination';
import { playPlugins } from './plugins';

export interface SurfacePluginOptions {
  keyStyle: KeyStyle;
  announce: (words: string) => void;
  /** Plug-ins the surface is given besides its own. */
  after?: Plugin[];
}

export function surfacePlugins(options: SurfacePluginOptions): Plugin[] {
  const { keyStyle, announce } = options;
  return [
    ...playPlugins({ keyStyle, announce, before: [...findPlugins(keyStyle), completionPlugin(completionListView(announce))] }),
    pagination(),
    caretBlock(),
    ...(options.after ?? []),
  ];
}
