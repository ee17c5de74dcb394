// The Outline: the play as it is, a table of its scenes in script order, under the outline notes,
// the play as it might be. Reorders, summaries, notes and colours go through the board's calls.
import { memo, useLayoutEffect, useRef, type ReactNode, type TextareaHTMLAttributes } from 'react';
import type { ScenePageMap } from '../../layout';
import { IconButton } from '../../ui/controls/IconButton';
import { ArrowDownIcon, ArrowUpIcon } from '../../ui/icons/icons';
import type { Card } from '../../workspace/play-file';
import type { SceneCard } from '../../workspace/scene-cards';
import { ColorPopup, colorStyle, useFieldDraft } from '../parts/card-fields';
import { MOVE_UNDO_ATTR, useMoveUndo, type Reorder } from './move-undo';
import { headingOf, ordinalOf, pageRange, pagesLength, sceneName, scenePagesOf } from '../parts/scene-words';
import './board.css';

/** A text area at least its rows tall that grows to show every line of what it holds. */
function GrowingField(props: TextareaHTMLAttributes<HTMLTextAreaElement> & { value: string }) {
  const field = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    let width = -1;
    const fit = () => {
      if (el.clientWidth === width) return;
      width = el.clientWidth;
      el.style.height = 'auto';
      el.style.height = `${el.scrollHeight}px`;
    };
    fit();
    // A narrower column wraps the words onto more lines; only a change of width asks again.
    const seen = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(fit);
    seen?.observe(el);
    return () => seen?.disconnect();
  }, [props.value]);
  return <textarea ref={field} {...props} />;
}

export interface OutlinerProps {
  cards: readonly SceneCard[];
  onReorder: Reorder;
  onSetCard(sceneId: string, partial: Partial<Card>): unknown;
  onEditSynopsis(ordinal: number, text: string): unknown;
  onOpenScene(ordinal: number): unknown;
  scenePages?: ScenePageMap | null;
  /** The outline notes above the table. */
  notes?: ReactNode;
}

interface RowProps {
  card: SceneCard;
  first: boolean;
  last: boolean;
  actStart: boolean;
  /** "Pages 3–5 · 3 pages", or empty while unknown. */
  pages: string;
  onReorder: OutlinerProps['onReorder'];
  onSetCard: OutlinerProps['onSetCard'];
  onEditSynopsis: OutlinerProps['onEditSynopsis'];
  onOpenScene: OutlinerProps['onOpenScene'];
}

// Drawn again only when its own row changes: the outline may stand beside the script while the writer types.
const OutlineRow = memo(function OutlineRow({ card, first, last, actStart, pages, onReorder, onSetCard, onEditSynopsis, onOpenScene }: RowProps) {
  const ordinal = ordinalOf(card);
  const name = sceneName(card);
  const moveName = card.heading.trim() !== '' ? card.heading : `scene ${ordinal + 1}`;
  const summary = useFieldDraft(card.synopsis ?? '', (text) => onEditSynopsis(ordinal, text));
  const note = useFieldDraft(card.card.boardNote ?? '', (text) => onSetCard(card.id, { boardNote: text }));
  return (
    <tr className={['outline-row', actStart ? 'is-act-start' : ''].join(' ').trim()} style={colorStyle(card.card.color)} data-color={card.card.color} data-testid="outline-row" data-scene={card.id} data-place={card.id}>
      <td className="outline-row__move">
        <IconButton label={`Move ${moveName} up`} size="mini" disabled={first} onClick={() => void onReorder(ordinal, ordinal - 1)}>
          <ArrowUpIcon size={12} />
        </IconButton>
        <IconButton label={`Move ${moveName} down`} size="mini" disabled={last} onClick={() => void onReorder(ordinal, ordinal + 1)}>
          <ArrowDownIcon size={12} />
        </IconButton>
      </td>
      <td className="outline-row__act">{card.act ?? ''}</td>
      <th scope="row" className="outline-row__scene">
        <button type="button" data-entry title="Open this scene in the script" onClick={() => void onOpenScene(ordinal)}>
          <span className="outline-row__dot" aria-hidden="true" />
          {card.act ? <span className="visually-hidden">{`${card.act}, `}</span> : null}
          <span className="outline-row__heading">{headingOf(card)}</span>
        </button>
      </th>
      <td className="outline-row__pages">{pages}</td>
      <td className="outline-row__summary">
        <GrowingField className="board-field" rows={2} aria-label={`Summary \u2014 ${name}`} placeholder="Scene summary…" {...summary} />
      </td>
      <td className="outline-row__note">
        <textarea className="board-field" rows={2} aria-label={`Notes \u2014 ${name}`} placeholder="Notes…" {...note} />
      </td>
      <td className="outline-row__color">
        <ColorPopup color={card.card.color} name={name} onChange={(color) => void onSetCard(card.id, { color })} />
      </td>
    </tr>
  );
});

const pagesText = (p: { firstPage: number; lastPage: number; pages: number } | null): string => (p ? `${pageRange(p)} \u00b7 ${pagesLength(p.pages)}` : '');

export function Outliner(props: OutlinerProps) {
  const sorted = [...props.cards].sort((a, b) => ordinalOf(a) - ordinalOf(b));
  const root = useRef<HTMLElement>(null);
  const onReorder = useMoveUndo(root, props.onReorder, props.cards);
  return (
    <section ref={root} className="outliner" aria-label="Outline" data-testid="outliner" {...{ [MOVE_UNDO_ATTR]: '' }}>
      {props.notes}
      {sorted.length === 0 ? (
        <div className="board-empty">
          <h2>No scenes yet</h2>
          <p>Type ## Scene in the script, or ; then 2, and a row appears here.</p>
        </div>
      ) : (
        <div className="outline-table-wrap">
          <table className="outline-table">
            <thead>
              <tr>
                <th scope="col" className="outline-table__move">
                  <span className="visually-hidden">Move</span>
                </th>
                <th scope="col">Act</th>
                <th scope="col">Scene</th>
                <th scope="col">Pages</th>
                <th scope="col">Summary</th>
                <th scope="col">Notes</th>
                <th scope="col">Color</th>
              </tr>
            </thead>
            <tbody>
              {sorted.map((card, i) => (
                <OutlineRow
                  key={card.id}
                  onReorder={onReorder}
                  onSetCard={props.onSetCard}
                  onEditSynopsis={props.onEditSynopsis}
                  onOpenScene={props.onOpenScene}
                  pages={pagesText(scenePagesOf(props.scenePages, ordinalOf(card)))}
                  card={card}
                  first={i === 0}
                  last={i === sorted.length - 1}
                  actStart={i > 0 && (card.act ?? '') !== (sorted[i - 1]!.act ?? '')}
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
