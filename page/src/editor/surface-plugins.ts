// The surface's plug-ins in key priority order, highest first: find (250), character completion
// (200), then the element menu's key (150) and the ordinary ones, then the page view. Comments,
// the live redline and spelling register their plug-ins here, each after the page view.

import type { Plugin } from 'prosemirror-state';
import { completionPlugin } from './completion';
import { completionListView } from './completion-view';
import type { KeyStyle } from './element-entry';
import { findPlugins } from './find';
import { pagination } from './pagination';
import { playPlugins } from './plugins';

export interface SurfacePluginOptions {
  keyStyle: KeyStyle;
  announce: (words: string) => void;
  /** Plug-ins of later concerns (comments, the live redline, spelling), in that order. */
  after?: Plugin[];
}

export function surfacePlugins(options: SurfacePluginOptions): Plugin[] {
  const { keyStyle, announce } = options;
  return [
    ...playPlugins({ keyStyle, announce, before: [...findPlugins(keyStyle), completionPlugin(completionListView(announce))] }),
    pagination(),
    ...(options.after ?? []),
  ];
}
