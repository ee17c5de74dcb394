// The formatting bar above the sheet: page chrome, not part of the editor. Its buttons never take
// focus on a press, so the selection the writer is about to format survives.
import { useEffect, useReducer, type MouseEvent, type ReactNode } from 'react';
import { PopupButton } from '../ui/controls/PopupButton';
import { FormattingIcon } from '../ui/controls/FormattingIcon';
import { useKit } from '../ui/kit-context';
import { keys } from '../ui/keys/chords';
import {
  alignmentAt,
  inList,
  insertDivider,
  insertTable,
  linkCommand,
  listKindAt,
  markActive,
  PARAGRAPH_STYLES,
  paragraphStyleAt,
  setAlignment,
  setParagraphStyle,
  toggleBold,
  toggleCode,
  toggleItalic,
  toggleList,
  type Alignment,
  type ParagraphStyle,
} from './commands';
import { continueNumbering, numberingAt, startNumberingAt } from './lists';
import type { ProseHandle } from './ProseEditor';

export interface FormatBarProps {
  editor: ProseHandle | null;
  openingPage?: boolean;
  /** Asks for a link's address; the window's own prompt unless given. */
  ask?(question: string, filled: string): string | null;
}

const keep = (e: MouseEvent) => e.preventDefault();

function BarButton(props: { label: string; title?: string; on?: boolean; disabled?: boolean; onPress(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={`icon-btn icon-btn--small format-bar__btn${props.on ? ' is-on' : ''}`}
      aria-label={props.label}
      title={props.title ?? props.label}
      aria-pressed={props.on}
      disabled={props.disabled}
      onMouseDown={keep}
      onClick={props.onPress}
    >
      {props.children}
    </button>
  );
}

const Separator = () => <span className="format-bar__sep" role="separator" aria-orientation="vertical" />;

export function FormatBar({ editor, openingPage = false, ask }: FormatBarProps) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const { keys: keyTable } = useKit();
  useEffect(() => editor?.subscribe(redraw), [editor]);
  if (!editor) return null;
  const style = keyTable.style;
  const state = editor.view.state;
  const run = (command: Parameters<ProseHandle['run']>[0]) => {
    editor.run(command);
    editor.view.focus();
  };
  const styles = PARAGRAPH_STYLES.filter((s) => !openingPage || ['body', 'h1', 'h2', 'h3'].includes(s.value));
  const styleNow = paragraphStyleAt(state);
  const list = listKindAt(state);
  const numbering = numberingAt(state);
  const numberValue = numbering === null ? null : numbering.continues ? 'continue' : numbering.start === 1 ? 'one' : 'own';
  return (
    <div className="format-bar" role="toolbar" aria-label="Formatting" onMouseDown={keep}>
      <PopupButton<ParagraphStyle>
        label="Paragraph style"
        options={styles.map((s) => ({ value: s.value, text: s.label, label: <span className={`format-bar__style format-bar__style--${s.value}`}>{s.label}</span> }))}
        value={styles.some((s) => s.value === styleNow) ? styleNow : 'body'}
        onChange={(v) => run(setParagraphStyle(v))}
        width={130}
        menuWidth={190}
      />
      <Separator />
      <BarButton label="Bold" title={`Bold (${keys('⌘B', style)})`} on={markActive(state, 'bold')} onPress={() => run(toggleBold)}>
        <FormattingIcon name="bold" />
      </BarButton>
      <BarButton label="Italic" title={`Italic (${keys('⌘I', style)})`} on={markActive(state, 'italic')} onPress={() => run(toggleItalic)}>
        <FormattingIcon name="italic" />
      </BarButton>
      {openingPage ? null : (
        <>
          <BarButton label="Inline code" on={markActive(state, 'code')} onPress={() => run(toggleCode)}>
            <span className="format-bar__glyph">{'</>'}</span>
          </BarButton>
          <BarButton
            label="Link"
            on={markActive(state, 'link')}
            onPress={() => {
              if (markActive(state, 'link')) return run(linkCommand(null));
              const answer = (ask ?? ((q, f) => window.prompt(q, f)))('Link to:', 'https://');
              if (answer !== null) run(linkCommand(answer));
            }}
          >
            <svg width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.5} strokeLinecap="round" aria-hidden="true">
              <path d="M6.8 9.2a2.6 2.6 0 0 0 3.7 0l2.1-2.1a2.6 2.6 0 0 0-3.7-3.7l-.7.7M9.2 6.8a2.6 2.6 0 0 0-3.7 0L3.4 8.9a2.6 2.6 0 0 0 3.7 3.7l.7-.7" />
            </svg>
          </BarButton>
        </>
      )}
      {openingPage ? (
        <>
          <Separator />
          <PopupButton<Alignment>
            label="Text alignment"
            options={[
              { value: 'left', label: 'Align Left' },
              { value: 'center', label: 'Center' },
              { value: 'right', label: 'Align Right' },
            ]}
            value={alignmentAt(state)}
            disabled={inList(state)}
            onChange={(v) => run(setAlignment(v))}
            width={110}
          />
        </>
      ) : null}
      <Separator />
      <BarButton label="Bulleted list" on={list === 'bulletList'} onPress={() => run(toggleList('bulletList'))}>
        <span className="format-bar__glyph">•≡</span>
      </BarButton>
      <BarButton label="Numbered list" on={list === 'orderedList'} onPress={() => run(toggleList('orderedList'))}>
        <span className="format-bar__glyph">1≡</span>
      </BarButton>
      {openingPage ? null : (
        <>
          <Separator />
          <BarButton label="Table" onPress={() => run(insertTable)}>
            <span className="format-bar__glyph">▦</span>
          </BarButton>
          <BarButton label="Divider" onPress={() => run(insertDivider)}>
            <span className="format-bar__glyph">―</span>
          </BarButton>
        </>
      )}
      {numbering !== null && numberValue !== null ? (
        <>
          <Separator />
          <PopupButton<'continue' | 'one' | 'own'>
            label="List numbering"
            title="Where this numbered list counts from"
            options={[
              numbering.next === null
                ? { value: 'continue', label: 'Continue Numbering', hint: 'no list above', disabled: true }
                : { value: 'continue', label: 'Continue Numbering', hint: `from ${numbering.next}` },
              { value: 'one', label: 'Start at 1' },
              ...(numbering.start !== 1 && !numbering.continues ? [{ value: 'own' as const, label: `Start at ${numbering.start}` }] : []),
            ]}
            value={numberValue}
            onChange={(v) => run(v === 'continue' ? continueNumbering : v === 'one' ? startNumberingAt(1) : startNumberingAt(numbering.start))}
            width={150}
            menuWidth={210}
          />
        </>
      ) : null}
    </div>
  );
}
