// The inspector's Sheet tab: the front matter of the sheet in focus, so its body stays on the
// page. Edits are line-wise and applied to the sheet as it is when written, so a key this tab does
// not know survives being edited next to.
import { useRef, useState } from 'react';
import { Capsule } from '../../ui/controls/labels';
import { parseTags, split } from '../../materials';
import { titleOf, type BinderItem } from '../../workspace/binder-tree';
import { CommitInput } from './commit-field';
import { count, offeredFields } from './facts';

export interface SheetDerived {
  name: string;
  lines: number;
  scenes: number;
  appearances: string;
}

export interface SheetInspectorProps {
  item: BinderItem | null;
  content: string;
  locked: boolean;
  /** A play opened read-only: nothing can be written, and there is no choice to make. */
  readOnly?: boolean;
  onSetField(key: string, value: string): unknown;
  onEditTags(edit: (tags: string[]) => string[]): unknown;
  derived: SheetDerived | null;
  onOpenCast?: (() => void) | null | undefined;
  onExportSides?: ((name: string) => void) | null | undefined;
}

export function SheetInspector({ item, content, locked, readOnly = false, onSetField, onEditTags, derived, onOpenCast, onExportSides }: SheetInspectorProps) {
  if (!item) {
    return (
      <div className="insp insp--empty">
        <p className="insp__empty-title">No sheet in this pane</p>
        <p className="insp__hint">Open a character or a note from the binder and its front matter appears here.</p>
      </div>
    );
  }
  const fields = offeredFields(item.type);
  const values = split(content).fields;
  const frozen = locked || readOnly;
  return (
    <div className="insp insp--sheet">
      <div className="insp__label">{item.type === 'character' ? 'Character sheet' : 'Sheet'}</div>
      <h3 className="insp__title">{titleOf(item)}</h3>
      <p className="insp__path">{item.path}</p>
      {locked ? (
        <p className="insp__notice" role="status">
          Choose between the two versions of this sheet first — until then, nothing here can be saved.
        </p>
      ) : null}
      {fields.length === 0 ? (
        <p className="insp__hint">A document is a blank page — it carries no front matter to edit. The whole file is yours.</p>
      ) : (
        <div className="insp__fields">
          {fields.map((f) => (
            <div className="insp__field" key={f.key} title={f.hint}>
              <span className="insp__key">{f.key}</span>
              {f.key === 'tags' ? (
                <Tags tags={parseTags(values['tags'])} locked={frozen} onEdit={onEditTags} />
              ) : (
                <CommitInput className="insp-field" label={f.key} value={values[f.key] ?? ''} readOnly={frozen} onCommit={(text) => onSetField(f.key, text)} />
              )}
            </div>
          ))}
        </div>
      )}
      {derived ? (
        <section className="insp__section insp__facts">
          <h4 className="insp__head">In the script</h4>
          <p className="insp__line">
            {`${count(derived.lines, 'line', 'lines')} \u00b7 ${count(derived.scenes, 'scene', 'scenes')}`}
            <br />
            {derived.appearances}
          </p>
          <div className="insp__links">
            {onExportSides ? (
              <button type="button" className="inspector__link" title="Export this character's part — speeches with their cue lines" onClick={() => onExportSides(derived.name)}>
                Sides (PDF) ↗
              </button>
            ) : null}
            {onOpenCast ? (
              <button type="button" className="inspector__link" onClick={onOpenCast}>
                Show in Cast ↗
              </button>
            ) : null}
          </div>
        </section>
      ) : null}
    </div>
  );
}

function Tags({ tags, locked, onEdit }: { tags: string[]; locked: boolean; onEdit(edit: (tags: string[]) => string[]): unknown }) {
  const [adding, setAdding] = useState(false);
  return (
    <div className="insp__capsules">
      {tags.map((tag) => (
        <Capsule key={tag}>
          {tag}
          <button type="button" className="insp__untag" aria-label={`Remove \u201c${tag}\u201d`} disabled={locked} onClick={() => onEdit((now) => now.filter((t) => t !== tag))}>
            ×
          </button>
        </Capsule>
      ))}
      {adding ? (
        <NewTag
          onDone={(text) => {
            setAdding(false);
            const tag = text?.trim() ?? '';
            if (tag !== '') onEdit((now) => (now.includes(tag) ? now : [...now, tag]));
          }}
        />
      ) : (
        <button type="button" className="capsule capsule--dashed insp__addtag" aria-label="Add a tag" disabled={locked} onClick={() => setAdding(true)}>
          +
        </button>
      )}
    </div>
  );
}

function NewTag({ onDone }: { onDone(text: string | null): void }) {
  const [text, setText] = useState('');
  // Escape closes the field, and the blur that follows must not add what it just forgot.
  const done = useRef(false);
  const finish = (t: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(t);
  };
  return (
    <input
      type="text"
      className="insp-field insp__newtag"
      aria-label="New tag"
      autoFocus
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => finish(text)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          finish(text);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          finish(null);
        }
      }}
    />
  );
}
