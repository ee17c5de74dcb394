// The Board: one index card per scene of the open script, in script order, in lanes by act. Every
// change is handed to the workspace, which writes the script or the play file.
import { memo, useCallback, useRef, useState, type DragEvent } from 'react';
import type { ScenePageMap } from '../../layout';
import { announce } from '../../ui/announce/announce';
import { Button } from '../../ui/controls/Button';
import { IconButton } from '../../ui/controls/IconButton';
import { Segmented } from '../../ui/controls/Segmented';
import { ChevronLeftIcon, ChevronRightIcon, PlusIcon } from '../../ui/icons/icons';
import type { Card } from '../../workspace/play-file';
import type { SceneCard } from '../../workspace/scene-cards';
import { ColorPopup, colorStyle, useFieldDraft } from '../parts/card-fields';
import { MOVE_UNDO_ATTR, useMoveUndo, type Reorder } from './move-undo';
import { actPagesOf, headingOf, lanesOf, ordinalOf, pageRange, pagesLength, sceneName, scenePagesOf } from '../parts/scene-words';
import './board.css';

export type BoardFlow = 'across' | 'down';
export const BOARD_FLOW_KEY = 'vorlandine:boardFlow';

export function readBoardFlow(storage: Pick<Storage, 'getItem'> | null): BoardFlow {
  try {
    return storage?.getItem(BOARD_FLOW_KEY) === 'down' ? 'down' : 'across';
  } catch {
    return 'across';
  }
}

function writeBoardFlow(storage: Pick<Storage, 'setItem'> | null, flow: BoardFlow): void {
  try {
    storage?.setItem(BOARD_FLOW_KEY, flow);
  } catch {
    // A preference that cannot be kept is only lost.
  }
}

// Cached by value, so a card's pages read the same object while they say the same.
const pagesCache = new Map<string, { range: string; length: string }>();
function pagesOf(p: { firstPage: number; lastPage: number; pages: number }): { range: string; length: string } {
  const key = `${p.firstPage}:${p.lastPage}:${p.pages}`;
  let hit = pagesCache.get(key);
  if (!hit) {
    hit = { range: pageRange(p), length: pagesLength(p.pages) };
    if (pagesCache.size > 2000) pagesCache.clear();
    pagesCache.set(key, hit);
  }
  return hit;
}

const endKey = (laneKey: string) => `end:${laneKey}`;

const localStore = (): Storage | null => (typeof localStorage === 'undefined' ? null : localStorage);

export interface CorkboardProps {
  cards: readonly SceneCard[];
  onReorder: Reorder;
  onSetCard(sceneId: string, partial: Partial<Card>): unknown;
  onEditSynopsis(ordinal: number, text: string): unknown;
  onAddScene?: () => unknown;
  onOpenScene(ordinal: number): unknown;
  scenePages?: ScenePageMap | null;
}

interface CardProps {
  card: SceneCard;
  onReorder: CorkboardProps['onReorder'];
  onSetCard: CorkboardProps['onSetCard'];
  onEditSynopsis: CorkboardProps['onEditSynopsis'];
  onOpenScene: CorkboardProps['onOpenScene'];
  /** "Pages 3–5" and its length in words, or null while unknown. */
  pages: { range: string; length: string } | null;
  previous: number | null;
  next: number | null;
  dragging: { current: string | null };
  isDropTarget: boolean;
  /** A card dragged over its lane's free space goes in after this one, the act's last. */
  endMark: boolean;
  setDropTarget(id: string | null): void;
  ordinalOfId(id: string): number | null;
  /** Where the card stands on the Board, counted from 0. */
  position: number;
}

// Drawn again only when its own card, place or pages change: the board may stand beside the script while the writer types.
const BoardCard = memo(function BoardCard(props: CardProps) {
  const { card, previous, next, onReorder, onSetCard, onEditSynopsis, onOpenScene, pages, dragging } = props;
  const ordinal = ordinalOf(card);
  const name = sceneName(card);
  const summary = useFieldDraft(card.synopsis ?? '', (text) => onEditSynopsis(ordinal, text));
  const note = useFieldDraft(card.card.boardNote ?? '', (text) => onSetCard(card.id, { boardNote: text }));
  const [notesOpen, setNotesOpen] = useState(() => (card.card.boardNote ?? '') !== '');
  const self = useRef<HTMLLIElement>(null);

  const takesDrop = (e: DragEvent) => dragging.current !== null && dragging.current !== card.id && e.dataTransfer.types.includes('text/plain');
  return (
    <li
      ref={self}
      className={['cork-card', props.isDropTarget ? 'is-drop-target' : '', props.endMark ? 'is-drop-after' : ''].join(' ').trim()}
      style={colorStyle(card.card.color)}
      data-color={card.card.color}
      data-testid="cork-card"
      data-scene={card.id}
      data-place={card.id}
      data-tutorial-card={props.position}
      onDragOver={(e) => {
        if (!takesDrop(e)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
        if (!props.isDropTarget) props.setDropTarget(card.id);
      }}
      onDragLeave={(e) => {
        if (props.isDropTarget && !self.current?.contains(e.relatedTarget as Node | null)) props.setDropTarget(null);
      }}
      onDrop={(e) => {
        props.setDropTarget(null);
        const takes = takesDrop(e);
        const from = dragging.current === null ? null : props.ordinalOfId(dragging.current);
        dragging.current = null;
        if (from === null || !takes) return;
        e.preventDefault();
        if (from !== ordinal) void onReorder(from, ordinal);
      }}
    >
      <span className="cork-card__band" aria-hidden="true" />
      <div className="cork-card__top">
        <span
          className="cork-card__handle"
          draggable
          title="Drag to move scene"
          aria-hidden="true"
          onDragStart={(e) => {
            dragging.current = card.id;
            e.dataTransfer.setData('text/plain', card.id);
            e.dataTransfer.effectAllowed = 'move';
            if (self.current) e.dataTransfer.setDragImage(self.current, 16, 16);
          }}
          onDragEnd={() => {
            dragging.current = null;
            props.setDropTarget(null);
          }}
        >
          {'\u283f'}
        </span>
        <button type="button" className="cork-card__heading" data-entry title="Open this scene in the script" onClick={() => void onOpenScene(ordinal)}>
          {card.act ? <span className="visually-hidden">{`${card.act}, `}</span> : null}
          {headingOf(card)}
        </button>
        {pages ? (
          <span className="cork-card__pages" title={`This scene runs ${pages.length}`}>
            {pages.range}
          </span>
        ) : null}
      </div>
      <textarea
        data-tutorial="scene-summary"
        className="cork-card__summary board-field"
        aria-label={`Summary \u2014 ${name}`}
        placeholder="What happens in this scene?"
        rows={3}
        {...summary}
      />
      <div className="cork-card__notes">
        <button type="button" className="cork-card__fold" aria-expanded={notesOpen} onClick={() => setNotesOpen((o) => !o)}>
          {notesOpen ? <ChevronRightIcon size={9} className="is-turned" /> : <ChevronRightIcon size={9} />}
          Notes
        </button>
        {notesOpen ? (
          <textarea className="board-field board-field--note" aria-label={`Notes \u2014 ${name}`} placeholder="Notes to yourself about this scene…" rows={3} {...note} />
        ) : null}
      </div>
      <div className="cork-card__foot">
        <ColorPopup color={card.card.color} name={name} onChange={(color) => void onSetCard(card.id, { color })} />
        <span className="cork-card__moves">
          <IconButton
            data-tutorial="scene-move"
            label={`Move earlier \u2014 ${name}`}
            size="mini"
            disabled={previous === null}
            onClick={() => {
              if (previous === null) return;
              void onReorder(ordinal, previous);
              announce('Scene moved earlier');
            }}
          >
            <ChevronLeftIcon size={9} />
          </IconButton>
          <IconButton
            label={`Move later \u2014 ${name}`}
            size="mini"
            disabled={next === null}
            onClick={() => {
              if (next === null) return;
              void onReorder(ordinal, next);
              announce('Scene moved later');
            }}
          >
            <ChevronRightIcon size={9} />
          </IconButton>
        </span>
      </div>
    </li>
  );
});

export function Corkboard(props: CorkboardProps) {
  const { cards, onAddScene, scenePages, onSetCard, onEditSynopsis, onOpenScene } = props;
  const root = useRef<HTMLElement>(null);
  const onReorder = useMoveUndo(root, props.onReorder, cards);
  const [flow, setFlow] = useState<BoardFlow>(() => readBoardFlow(localStore()));
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const dragging = useRef<string | null>(null);
  const lanes = lanesOf(cards);
  const sorted = lanes.flatMap((l) => l.cards);
  // A drag over a lane but off its cards is for the end of that act; a card takes its own.
  const takesEndDrop = (e: DragEvent) =>
    dragging.current !== null && e.dataTransfer.types.includes('text/plain') && !(e.target as Element | null)?.closest?.('.cork-card');
  const ordinalOfId = useCallback(
    (id: string) => {
      const c = cards.find((x) => x.id === id);
      return c ? ordinalOf(c) : null;
    },
    [cards],
  );

  const bar = (
    <div className="board-bar">
      <Segmented
        size="small"
        label="Arrange scenes"
        value={flow}
        options={[
          { id: 'across', label: 'Across', title: 'Each act a row, its scenes left to right' },
          { id: 'down', label: 'Down', title: 'Each act a column, its scenes top to bottom' },
        ]}
        onChange={(id) => {
          const next = id === 'down' ? 'down' : 'across';
          setFlow(next);
          writeBoardFlow(localStore(), next);
        }}
      />
      <span className="board-bar__count">{cards.length === 1 ? '1 scene' : `${cards.length} scenes`}</span>
    </div>
  );

  if (cards.length === 0) {
    return (
      <section className="corkboard" aria-label="Board" data-testid="corkboard">
        {bar}
        <div className="board-empty">
          <h2>No scenes yet</h2>
          <p>A card is a scene: making one here writes it into the script, and typing ## Scene there makes one here.</p>
          {onAddScene ? (
            <Button data-tutorial="new-scene" onClick={() => void onAddScene()}>
              <PlusIcon size={13} /> New Scene
            </Button>
          ) : null}
        </div>
      </section>
    );
  }

  return (
    <section ref={root} className={`corkboard corkboard--${flow}`} aria-label="Board" data-testid="corkboard" data-flow={flow} {...{ [MOVE_UNDO_ATTR]: '' }}>
      {bar}
      <div className="board-lanes">
        {lanes.map((lane, li) => {
          const extent = actPagesOf(scenePages, lane);
          return (
            <section key={lane.key} className="board-lane" aria-label={lane.act ?? 'Scenes'}>
              {lane.act !== null ? (
                <h3 className="board-lane__act">
                  <span className="board-lane__name">{lane.act}</span>
                  {extent ? <span className="board-lane__pages">{pagesLength(extent.pages)}</span> : null}
                </h3>
              ) : null}
              <ol
                className="board-lane__cards"
                data-testid="lane-cards"
                onDragOver={(e) => {
                  if (!takesEndDrop(e)) return;
                  e.preventDefault();
                  e.dataTransfer.dropEffect = 'move';
                  if (dropTarget !== endKey(lane.key)) setDropTarget(endKey(lane.key));
                }}
                onDragLeave={(e) => {
                  if (dropTarget === endKey(lane.key) && !e.currentTarget.contains(e.relatedTarget as Node | null)) setDropTarget(null);
                }}
                onDrop={(e) => {
                  if (!takesEndDrop(e)) return;
                  setDropTarget(null);
                  const from = dragging.current === null ? null : ordinalOfId(dragging.current);
                  dragging.current = null;
                  const last = lane.cards[lane.cards.length - 1];
                  if (from === null || !last) return;
                  e.preventDefault();
                  // To the end of this act: just after its last scene, whichever way it travels.
                  const end = ordinalOf(last);
                  if (from !== end) void onReorder(from, from < end ? end : end + 1, 'after');
                }}
              >
                {lane.cards.map((card, ci) => {
                  const at = sorted.indexOf(card);
                  const before = sorted[at - 1];
                  const after = sorted[at + 1];
                  const p = scenePagesOf(scenePages, ordinalOf(card));
                  return (
                    <BoardCard
                      key={card.id}
                      card={card}
                      onReorder={onReorder}
                      onSetCard={onSetCard}
                      onEditSynopsis={onEditSynopsis}
                      onOpenScene={onOpenScene}
                      pages={p ? pagesOf(p) : null}
                      previous={before ? ordinalOf(before) : null}
                      next={after ? ordinalOf(after) : null}
                      dragging={dragging}
                      isDropTarget={dropTarget === card.id}
                      endMark={ci === lane.cards.length - 1 && dropTarget === endKey(lane.key)}
                      setDropTarget={setDropTarget}
                      ordinalOfId={ordinalOfId}
                      position={at}
                    />
                  );
                })}
                {onAddScene && li === lanes.length - 1 ? (
                  <li className="board-newtile">
                    <button type="button" data-tutorial="new-scene" onClick={() => void onAddScene()}>
                      <PlusIcon size={16} />
                      New Scene
                    </button>
                  </li>
                ) : null}
              </ol>
            </section>
          );
        })}
      </div>
    </section>
  );
}
