// The inspector's Scene tab: the board card of the scene under the caret, brought to the page.
// The synopsis is written into the script; colour and notes are card metadata in the play file.
import { useRef, type KeyboardEvent } from 'react';
import { Button } from '../../ui/controls/Button';
import { Capsule } from '../../ui/controls/labels';
import type { ScenePageMap } from '../../layout';
import type { CardColor, Card } from '../../workspace/play-file';
import { CARD_COLOR_NAMES, colorName, type SceneCard } from '../../workspace/scene-cards';
import { Swatch } from '../parts/card-fields';
import { CommitTextArea } from './commit-field';
import { count, sceneLabel, sceneMeta, type Speaker } from './facts';

export interface SceneInspectorProps {
  scene: SceneCard | null;
  scenePages?: ScenePageMap | null;
  onSetCard(sceneId: string, partial: Partial<Card>): unknown;
  onEditSynopsis(ordinal: number, text: string): unknown;
  speakers: readonly Speaker[];
  commentCount: number;
  todoCount: number;
  onShowComments(): void;
  pendingChange: { when: string } | null;
  onReviewChange(): void;
  readOnly?: boolean;
}

export function SceneInspector(props: SceneInspectorProps) {
  const { scene } = props;
  if (!scene) {
    return (
      <div className="insp insp--empty">
        <span className="insp__glyph" aria-hidden="true">
          ⚠
        </span>
        <p className="insp__empty-title">No scene here</p>
        <p className="insp__hint">
          Put the caret in a scene, or type <code>## Scene</code> in the script, and its card appears here.
        </p>
      </div>
    );
  }
  const ordinal = scene.anchor.ordinal;
  const { speakers, commentCount, todoCount } = props;
  return (
    <div className="insp insp--scene">
      <div className="insp__label">{sceneLabel(scene, props.scenePages)}</div>
      <h3 className="insp__title">{scene.heading || 'Untitled scene'}</h3>
      <p className="insp__meta">{sceneMeta(ordinal, props.scenePages, speakers)}</p>

      <section className="insp__section">
        <h4 className="insp__head">
          Summary <span className="insp__aside">· not printed</span>
        </h4>
        <CommitTextArea
          className="insp-field"
          label="Summary"
          placeholder="What happens, in one line."
          value={scene.synopsis ?? ''}
          readOnly={props.readOnly}
          onCommit={(text) => props.onEditSynopsis(ordinal, text)}
        />
      </section>

      <section className="insp__section">
        <h4 className="insp__head">Color</h4>
        <ColorSet color={scene.card.color} disabled={props.readOnly} onPick={(color) => props.onSetCard(scene.id, { color })} />
      </section>

      <section className="insp__section">
        <h4 className="insp__head">
          Notes <span className="insp__aside">· never prints</span>
        </h4>
        <CommitTextArea
          className="insp-field"
          label="Notes"
          placeholder="Thinking that is not in the script yet."
          value={scene.card.boardNote}
          readOnly={props.readOnly}
          onCommit={(text) => props.onSetCard(scene.id, { boardNote: text })}
        />
      </section>

      {speakers.length > 0 ? (
        <section className="insp__section">
          <h4 className="insp__head">On stage</h4>
          <div className="insp__capsules">
            {speakers.map((s) => (
              <Capsule key={s.name} kind="cast" title={count(s.lines, 'line', 'lines')}>
                {s.name} <span className="insp__num">{s.lines}</span>
              </Capsule>
            ))}
          </div>
        </section>
      ) : null}

      <section className="insp__section insp__row">
        <div>
          <h4 className="insp__head">Comments here</h4>
          <p className="insp__line">
            {`${commentCount} in this scene`}
            {todoCount > 0 ? ` \u00b7 ${todoCount} to-do` : ''}
          </p>
        </div>
        <Button size="small" onClick={props.onShowComments}>
          Show
        </Button>
      </section>

      {props.pendingChange ? (
        <section className="insp__notice insp__row" role="status">
          <p>{`Changed somewhere else ${props.pendingChange.when}.`}</p>
          <Button size="small" onClick={props.onReviewChange}>
            Review
          </Button>
        </section>
      ) : null}

      <p className="insp__foot">The synopsis is part of the script. The rest is card metadata.</p>
    </div>
  );
}

/** The card colours as one radio group with a single Tab stop; arrows move and set. */
function ColorSet({ color, onPick, disabled }: { color: CardColor; onPick(color: CardColor): unknown; disabled?: boolean | undefined }) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const chosen = CARD_COLOR_NAMES.findIndex((c) => c.id === color);
  const stop = chosen < 0 ? 0 : chosen;
  const move = (e: KeyboardEvent, at: number) => {
    const step = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? -1 : 0;
    if (step === 0) return;
    e.preventDefault();
    const n = CARD_COLOR_NAMES.length;
    const to = (at + step + n) % n;
    onPick(CARD_COLOR_NAMES[to]!.id);
    refs.current[to]?.focus();
  };
  return (
    <div className="insp__colors">
      <div role="radiogroup" aria-label="Scene color" className="insp__swatches">
        {CARD_COLOR_NAMES.map((c, i) => (
          <button
            key={c.id}
            ref={(el) => {
              refs.current[i] = el;
            }}
            type="button"
            role="radio"
            aria-checked={i === chosen}
            aria-label={c.name}
            title={c.name}
            disabled={disabled}
            tabIndex={i === stop ? 0 : -1}
            className={i === chosen ? 'insp__swatch is-on' : 'insp__swatch'}
            onClick={() => onPick(c.id)}
            onKeyDown={(e) => move(e, i)}
          >
            <Swatch color={c.id} />
          </button>
        ))}
      </div>
      <span className="insp__colorname">{colorName(color).toLowerCase()}</span>
    </div>
  );
}
