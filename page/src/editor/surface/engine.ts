// What the web engine under the page does cheaply. Chromium skips the layout of blocks away from
// the screen (content-visibility) at little cost per frame; WebKit measures every such block's
// distance from the screen at every frame, which in a long play cost more than laying them all out.

/** Whether blocks away from the screen are left unlaid-out (the `skips-offscreen` class of the sheet). */
export function skipsOffscreenBlocks(userAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): boolean {
  return /Chrom(e|ium)\//.test(userAgent);
}
