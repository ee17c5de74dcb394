// The app's mark as the dock or taskbar draws it: a tile, the arch of a stage with its opening
// cut out, the lit stage inside, and a pale floor strip along the stage's lip. Brand colours,
// never the accent.
import { useEffect, useState } from 'react';

/** The one description of the mark's geometry, in a 64-unit box. */
export const APP_MARK = Object.freeze({
  box: 64,
  tile: { x: 2, y: 2, size: 60, radius: 14 },
  // The arch's outer edge and the opening cut out of it (even-odd).
  arch: 'M12 54V26a20 20 0 0 1 40 0v28Z M19 54V27a13 13 0 0 1 26 0v27Z',
  stage: 'M19 54V27a13 13 0 0 1 26 0v27Z',
  strip: { x: 15, y: 51, width: 34, height: 3 },
  /** Below this size the strip would be under a pixel tall. */
  stripFrom: 32,
  colours: {
    light: { tile: '#f4ecd8', arch: '#1f2933', stage: '#c9a227', strip: '#f8ecc4' },
    dark: { tile: '#1b1f24', arch: '#efe6d2', stage: '#d9b23c', strip: '#fbf3d8' },
  },
});

function darkNow(): boolean {
  return typeof document !== 'undefined' && document.documentElement.getAttribute('data-theme') === 'dark';
}

/** Follows the root's `data-theme` as it changes. */
export function useDarkTheme(): boolean {
  const [dark, setDark] = useState(darkNow);
  useEffect(() => {
    const root = document.documentElement;
    const watch = new MutationObserver(() => setDark(darkNow()));
    watch.observe(root, { attributes: true, attributeFilter: ['data-theme'] });
    setDark(darkNow());
    return () => watch.disconnect();
  }, []);
  return dark;
}

export function AppMarkIcon({ size = 52, className }: { size?: number; className?: string }) {
  const dark = useDarkTheme();
  const c = APP_MARK.colours[dark ? 'dark' : 'light'];
  const { tile, strip } = APP_MARK;
  return (
    <svg
      className={['app-mark', className ?? ''].join(' ').trim()}
      width={size}
      height={size}
      viewBox={`0 0 ${APP_MARK.box} ${APP_MARK.box}`}
      aria-hidden="true"
      focusable="false"
      data-theme-colours={dark ? 'dark' : 'light'}
    >
      <rect x={tile.x} y={tile.y} width={tile.size} height={tile.size} rx={tile.radius} fill={c.tile} />
      <path d={APP_MARK.stage} fill={c.stage} />
      <path d={APP_MARK.arch} fill={c.arch} fillRule="evenodd" />
      {size >= APP_MARK.stripFrom ? (
        <rect data-part="strip" x={strip.x} y={strip.y} width={strip.width} height={strip.height} rx={1} fill={c.strip} />
      ) : null}
    </svg>
  );
}
