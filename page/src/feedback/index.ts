// The surfaces that open the feedback sheet need only this.
export { openFeedback } from '../ui/focus/openers';
