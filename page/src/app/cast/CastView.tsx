// The Cast surface: the printed Characters page, the cast list that fills itself from the
// script's speakers, and who is on stage where. Edits save when a field is left.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { charactersPageText, type CharacterEntry } from '../../fountain';
import { Button } from '../../ui/controls/Button';
import { announce } from '../../ui/announce/announce';
import type { BinderItem } from '../../workspace/binder-tree';
import { castSheetFor, type CharacterWeight, type SceneAppearance } from '../../workspace/cast';
import type { SceneCard } from '../../workspace/scene-cards';
import { addRow, editRow, entriesOf, focusTarget, followCharacters, moveRow, removeRow, seedRows, type CastRows } from './cast-rows';
import { FrontPageEditor } from '../parts/FrontPageEditor';
import { PresenceGrid } from './PresenceGrid';
import './cast.css';

export interface CastViewProps {
  characters: readonly CharacterEntry[];
  printedPage: string | null;
  onSavePage(text: string | null): void;
  appearances: ReadonlyMap<string, readonly SceneAppearance[]>;
  weights: ReadonlyMap<string, CharacterWeight>;
  hidden: readonly string[];
  binder: readonly BinderItem[];
  scriptKey: string | null;
  onSave(entries: CharacterEntry[]): void;
  onOpenSheet(item: BinderItem): void;
  onCreateSheet(name: string): void;
  onHide(name: string): void;
  onUnhide(name: string): void;
  cards: readonly SceneCard[];
  onOpenScene?: ((ordinal: number) => void) | undefined;
  onExportSides?: ((name: string) => void) | null | undefined;
  focusRequest?: { paragraphId: string | null } | null | undefined;
  onFocusHandled?: (() => void) | undefined;
  readOnly?: boolean;
}

const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
const norm = (name: string) => name.trim().toUpperCase();

/** Return alone, and not while a composition is still being typed. */
const enterOnly = (e: KeyboardEvent): boolean =>
  e.key === 'Enter' && !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey && !e.nativeEvent.isComposing;

export function CastView(props: CastViewProps) {
  const { characters, weights, appearances, readOnly = false } = props;
  const [state, setState] = useState<CastRows>(() => seedRows(characters));
  const live = useRef(state);
  live.current = state;
  const fields = useRef(new Map<string, HTMLInputElement | null>());
  const [caretTo, setCaretTo] = useState<string | null>(null);
  const [pageFocus, setPageFocus] = useState<{ paragraph: number } | null>(null);

  // Another script: start again from its list.
  const seededFor = useRef(props.scriptKey);
  useEffect(() => {
    if (seededFor.current === props.scriptKey) return;
    seededFor.current = props.scriptKey;
    setState(seedRows(characters));
  }, [props.scriptKey, characters]);
  useEffect(() => {
    setState((now) => followCharacters(now, characters));
  }, [characters]);

  const update = (next: CastRows) => {
    live.current = next;
    setState(next);
  };
  const commit = (next: CastRows = live.current) => {
    if (!next.dirty || readOnly) return;
    update({ ...next, dirty: false });
    props.onSave(entriesOf(next.rows));
  };

  useLayoutEffect(() => {
    if (caretTo === null) return;
    const el = fields.current.get(caretTo);
    el?.focus();
    el?.scrollIntoView?.({ block: 'center' });
    setCaretTo(null);
  }, [caretTo]);

  // A double-click on the printed page asked to start editing here; each request is acted on once.
  const request = props.focusRequest;
  useEffect(() => {
    if (!request) return;
    props.onFocusHandled?.();
    const target = focusTarget(request.paragraphId, props.printedPage !== null, live.current.rows.length);
    if (target?.kind === 'page') setPageFocus({ paragraph: target.paragraph });
    else if (target?.kind === 'row') setCaretTo(`description:${live.current.rows[target.index]!.key}`);
    // Only a new request asks again.
  }, [request]);

  const rows = state.rows;
  const page = props.printedPage ?? charactersPageText(characters);
  return (
    <div className="cast">
      <section className="cast__page">
        <h2 className="cast__title">Characters Page</h2>
        <p className="cast__lede">Edit the page your readers will see. Cast tools and private notes are below.</p>
        <FrontPageEditor value={page} onChange={(text) => props.onSavePage(text)} label="Printed characters page" tutorial="characters-page" focusAt={pageFocus} editable={!readOnly} />
        <details className="cast__options">
          <summary>Page Options</summary>
          <div className="cast__option-row">
            <Button size="small" disabled={readOnly} onClick={() => props.onSavePage(null)}>
              Use Cast List Automatically
            </Button>
            <Button size="small" disabled={readOnly} onClick={() => props.onSavePage(charactersPageText(entriesOf(rows)))}>
              Replace Page from Cast List
            </Button>
          </div>
          <p className="cast__note">Replacing uses the names and descriptions below. Changes to the cast list do not change a page you have edited.</p>
        </details>
      </section>

      <section className="cast__tools">
        <h2 className="cast__title">Cast Tools</h2>
        <p className="cast__lede">Names, private notes, appearances and sides.</p>
        {rows.length === 0 ? <p className="cast__empty">No characters yet — write a cue in the script and they'll appear here.</p> : null}
        <ul className="cast__cards">
          {rows.map((r, i) => {
            const name = r.name.trim();
            const who = name || `New character ${i + 1}`;
            const weight = weights.get(norm(name));
            const speaks = (weight?.cues ?? 0) > 0;
            const seen = appearances.get(norm(name)) ?? [];
            const sheet = name ? castSheetFor(props.binder, name) : null;
            return (
              <li key={r.key} className="cast-card" aria-label={who}>
                <div className="cast-card__fields">
                  <input
                    ref={(el) => void fields.current.set(`name:${r.key}`, el)}
                    className="cast-card__name"
                    data-tutorial="character-name"
                    placeholder="NAME"
                    aria-label={`Name \u2014 ${who}`}
                    value={r.name}
                    readOnly={readOnly}
                    onChange={(e) => update(editRow(live.current, r.key, { name: e.target.value }))}
                    onBlur={() => commit()}
                    onKeyDown={(e) => {
                      if (!enterOnly(e)) return;
                      e.preventDefault();
                      commit();
                      setCaretTo(`description:${r.key}`);
                    }}
                  />
                  <input
                    ref={(el) => void fields.current.set(`description:${r.key}`, el)}
                    className="cast-card__desc"
                    placeholder="Short description"
                    aria-label={`Description \u2014 ${who}`}
                    value={r.description}
                    readOnly={readOnly}
                    onChange={(e) => update(editRow(live.current, r.key, { description: e.target.value }))}
                    onBlur={() => commit()}
                    onKeyDown={(e) => {
                      if (!enterOnly(e)) return;
                      e.preventDefault();
                      commit();
                    }}
                  />
                  <div className="cast-card__moves">
                    <button type="button" className="cast-card__btn" aria-label={`Move ${who} up`} title="Move up" disabled={readOnly || i === 0} onClick={() => move(i, -1)}>
                      ↑
                    </button>
                    <button type="button" className="cast-card__btn" aria-label={`Move ${who} down`} title="Move down" disabled={readOnly || i === rows.length - 1} onClick={() => move(i, 1)}>
                      ↓
                    </button>
                    <button
                      type="button"
                      className="cast-card__btn"
                      aria-label={name ? `Remove ${name}` : 'Remove character'}
                      title={speaks ? 'Remove from the cast list (they will not be added again automatically)' : 'Remove from cast list'}
                      disabled={readOnly}
                      onClick={() => remove(r.key, name, speaks)}
                    >
                      ×
                    </button>
                  </div>
                </div>
                <div className="cast-card__facts">
                  {speaks && weight ? <span className="cast-card__weight">{`${count(weight.lines, 'line', 'lines')} \u00b7 ${count(weight.scenes, 'scene', 'scenes')}`}</span> : null}
                  <span className="cast-card__seen">{seen.length ? `Appears in ${seen.map((s) => s.label).join(', ')}` : 'Not in the script yet'}</span>
                </div>
                {name ? (
                  <div className="cast-card__links">
                    {props.onExportSides && (weight?.lines ?? 0) > 0 ? (
                      <button type="button" className="cast-card__link" title="Export this character's part — speeches with their cue lines" onClick={() => props.onExportSides!(norm(name))}>
                        Sides (PDF) ↗
                      </button>
                    ) : null}
                    {sheet ? (
                      <button type="button" className="cast-card__link" onClick={() => props.onOpenSheet(sheet)}>
                        Open notes ↗
                      </button>
                    ) : (
                      <button type="button" className="cast-card__link" disabled={readOnly} onClick={() => props.onCreateSheet(name)}>
                        Add Notes
                      </button>
                    )}
                  </div>
                ) : null}
              </li>
            );
          })}
        </ul>
        {props.hidden.length > 0 ? (
          <div className="cast__removed">
            <h3 className="cast__heading" title="Speakers removed from the cast list">
              Removed from the cast list <span className="cast__count">{props.hidden.length}</span>
            </h3>
            <div className="cast__chips">
              {props.hidden.map((n) => (
                <button key={n} type="button" className="capsule capsule--dashed cast__chip" title="Put them back on the cast page" disabled={readOnly} onClick={() => props.onUnhide(n)}>
                  {`${n} +`}
                </button>
              ))}
            </div>
          </div>
        ) : null}
        <Button size="small" disabled={readOnly} onClick={add} data-tutorial="add-character">
          Add Character
        </Button>
      </section>

      <PresenceGrid names={rows.map((r) => r.name)} appearances={appearances} cards={props.cards} onOpenScene={props.onOpenScene} />
    </div>
  );

  function add() {
    const { next, key } = addRow(live.current);
    update(next);
    setCaretTo(`name:${key}`);
  }
  function remove(key: number, name: string, speaks: boolean) {
    const next = removeRow(live.current, key);
    commit(next);
    // Or the next save of the script would add them straight back.
    if (speaks) props.onHide(name);
  }
  function move(index: number, by: -1 | 1) {
    const next = moveRow(live.current, index, by);
    if (!next) return;
    commit(next);
    const moved = next.rows[index + by]!;
    setCaretTo(`name:${moved.key}`);
    announce(`Moved \u201c${moved.name.trim() || `New character ${index + by + 1}`}\u201d to ${index + by + 1}.`);
  }
}
