// The binder's icons, on the kit's 16-unit grid with its one stroke: hidden from assistive
// technology, since every row says its kind in words.
import type { ReactNode } from 'react';
import { IconFrame } from '../../ui/icons/frame';

function Glyph({ name, children }: { name: string; children: ReactNode }) {
  return (
    <IconFrame name={name} className="rail-icon">
      {children}
    </IconFrame>
  );
}

const ICONS: Record<string, () => ReactNode> = {
  // A page with a turned corner, and a cue centred over a speech.
  script: () => (
    <Glyph name="script">
      <path d="M4 1.8h5.6l2.9 2.9v8.8a.9.9 0 0 1-.9.9H4a.9.9 0 0 1-.9-.9V2.7a.9.9 0 0 1 .9-.9Z" />
      <path d="M9.4 1.9v3h3" />
      <path d="M6.9 7.2h2.2M5.6 9.5h4.8M5.6 11.7h4.8" />
    </Glyph>
  ),
  document: () => (
    <Glyph name="document">
      <rect x="3.2" y="1.8" width="9.6" height="12.4" rx="1.6" />
      <path d="M5.6 5.3h4.8M5.6 7.8h4.8M5.6 10.3h3" />
    </Glyph>
  ),
  folder: () => (
    <Glyph name="folder">
      <path d="M1.9 4.4a1.3 1.3 0 0 1 1.3-1.3h2.7l1.5 1.6h5.4a1.3 1.3 0 0 1 1.3 1.3v6.3a1.3 1.3 0 0 1-1.3 1.3H3.2a1.3 1.3 0 0 1-1.3-1.3Z" />
    </Glyph>
  ),
  character: () => (
    <Glyph name="character">
      <circle cx="8" cy="5.3" r="2.6" />
      <path d="M3 14.1a5 5 0 0 1 10 0" />
    </Glyph>
  ),
  outline: () => (
    <Glyph name="outline">
      <path d="M2.6 4h.1M5.2 4h8.2M4.8 8h.1M7.4 8h6M4.8 12h.1M7.4 12h6" />
    </Glyph>
  ),
  reference: () => (
    <Glyph name="reference">
      <path d="M10.6 5.2 6.1 9.7a1.3 1.3 0 0 0 1.8 1.8l4.8-4.8a2.6 2.6 0 0 0-3.7-3.7L4.2 7.8a3.9 3.9 0 0 0 5.5 5.5l4-4" />
    </Glyph>
  ),
};

/** A type no longer known draws as a document. */
export function BinderIcon({ type }: { type: string }) {
  return (ICONS[type] ?? ICONS.document!)();
}

export function Disclosure({ open }: { open: boolean }) {
  return (
    <svg className={open ? 'icon rail-chevron is-open' : 'icon rail-chevron'} width={10} height={10} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.6} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="m6 3.5 4.5 4.5L6 12.5" />
    </svg>
  );
}

/** Two chevrons pointing together (fold everything) or apart (open everything). */
export function FoldAll({ open }: { open: boolean }) {
  return <Glyph name={open ? 'expand-all' : 'collapse-all'}>{open ? <path d="m4.5 6 3.5-3.5L11.5 6M4.5 10l3.5 3.5 3.5-3.5" /> : <path d="m4.5 2.5 3.5 3.5 3.5-3.5M4.5 13.5 8 10l3.5 3.5" />}</Glyph>;
}
