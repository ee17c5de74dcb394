// What the window shows, read from the page itself: the open menus and their rows, the editor's
// element menu, the topmost sheet, the focused control and the two fields the coach reads before
// they are committed. Reading is all it does, and only while a lesson runs.
import { useEffect, useState } from 'react';
import type { UiFacts } from './coach';

export const NO_UI: UiFacts = Object.freeze({ menu: [], elementMenu: false, sheet: null, focus: null, focusText: '', fields: {} }) as UiFacts;

const WATCHED_FIELDS = ['tag-field', 'opening-notes'] as const;
const POLL_MS = 250;

/** Attached, with a box, and in no inert or hidden region. */
export function isShown(el: Element): boolean {
  if (!el.isConnected) return false;
  const box = el.getBoundingClientRect();
  if (!(box.width > 0 && box.height > 0)) return false;
  return !el.closest('[inert], [aria-hidden="true"]');
}

/** An input's or text area's value, else the first one inside, else the editable text. */
export function valueOf(el: Element): string {
  if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) return el.value;
  const field = el.querySelector('input, textarea');
  if (field) return (field as HTMLInputElement | HTMLTextAreaElement).value;
  const editable = el.querySelector('[contenteditable="true"]') ?? el;
  return (editable as HTMLElement).innerText ?? editable.textContent ?? '';
}

export function readUi(doc: Document = document): UiFacts {
  const menu: string[] = [];
  for (const row of doc.querySelectorAll('.menu [data-menu-id]')) if (isShown(row)) menu.push(row.getAttribute('data-menu-id')!);
  const em = doc.querySelector<HTMLElement>('.pl-elementmenu');
  const elementMenu = !!em && em.style.display !== 'none' && em.childElementCount > 0;
  const scrims = doc.querySelectorAll('.modal-scrim');
  const top = scrims[scrims.length - 1];
  const sheet: UiFacts['sheet'] = !top
    ? null
    : top.querySelector('[data-tutorial="export-range"]')
      ? 'export'
      : top.querySelector('[data-tutorial="opening-notes"]')
        ? 'opening-pages'
        : 'other';
  const active = doc.activeElement;
  const marked = active && active !== doc.body ? active.closest('[data-tutorial]') : null;
  const focus = marked ? marked.getAttribute('data-tutorial') : null;
  const focusText = marked && active ? valueOf(active) : '';
  const fields: Record<string, string> = {};
  for (const id of WATCHED_FIELDS) {
    const el = [...doc.querySelectorAll(`[data-tutorial="${id}"]`)].find(isShown);
    if (el) fields[id] = valueOf(el);
  }
  return { menu, elementMenu, sheet, focus, focusText, fields };
}

/** The window facts while `watching`, read every frame and every 250 ms; NO_UI otherwise. */
export function useUiFacts(watching: boolean): UiFacts {
  const [facts, setFacts] = useState<UiFacts>(NO_UI);
  useEffect(() => {
    if (!watching) {
      setFacts(NO_UI);
      return;
    }
    let last = '';
    const read = () => {
      const next = readUi();
      const text = JSON.stringify(next);
      if (text === last) return;
      last = text;
      setFacts(next);
    };
    let frame = 0;
    const loop = () => {
      read();
      frame = requestAnimationFrame(loop);
    };
    loop();
    // A hidden window runs no frames.
    const timer = setInterval(read, POLL_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearInterval(timer);
    };
  }, [watching]);
  return facts;
}
